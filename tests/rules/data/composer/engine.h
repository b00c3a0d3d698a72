#pragma once

#include "player/engine.h"

#pragma once

#include "composer/engine.h"

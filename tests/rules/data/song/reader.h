#pragma once

#include "player/player.h"

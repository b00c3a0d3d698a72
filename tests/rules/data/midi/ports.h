#pragma once

#include "sound/builtin_synth.h"

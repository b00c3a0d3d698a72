#include "tests/support/capture_midi.h"

#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "midi/midi_output.h"

namespace orvane::test {

// The output a device opened, or null with the device's reason added to the
// test's failures: for tests that open a device in order to use it.
inline std::unique_ptr<MidiOutput> Opened(Result<std::unique_ptr<MidiOutput>> opened) {
    if (opened) return std::move(*opened);
    ADD_FAILURE() << "the device does not open: " << opened.message();
    return nullptr;
}

}  // namespace orvane::test

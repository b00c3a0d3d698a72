// Runs the tests inside a QApplication on the offscreen platform, with the
// user's configuration, state and data folders moved to temporary ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "tests/support/server_process.h"

// Sanitizer settings live in the binaries so that every way of running a test
// gets them. Caches that system libraries keep for the process's life are not
// leaks of ours.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libdbus\n"
           "leak:libQt6Gui\nleak:libQt6Core\n";
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ORVANE_SOURCE_DATA", ORVANE_SOURCE_DATA_DIR, 0);
    setenv("ORVANE_TEST_DATA", ORVANE_TEST_DATA_DIR, 0);
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QTemporaryDir state;
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    QTemporaryDir data;
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    // No test meets a JACK server it did not start itself, nor starts one by
    // accident.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", ("orvane-no-server-" + std::to_string(getpid())).c_str(), 1);
    // Nor the desktop's PipeWire, which the built-in synthesizer would choose
    // by default: a test names the socket of its own server.
    setenv("PIPEWIRE_REMOTE", (config.path() + "/no-pipewire").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // A server that goes while its test has failed prints what it wrote.
    orvane::test::ServerProcess::PrintLogsWhen([] { return testing::Test::HasFailure(); });
    return RUN_ALL_TESTS();
}

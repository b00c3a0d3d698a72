#!/usr/bin/env bash
# Builds the tests of the program's threads (the audio outputs, JACK's
# process callback, the own ports, RealtimeKit, the take's recovery writer,
# the WAV export worker, the SoundFont load) with ThreadSanitizer in build-tsan/ and runs them.
# Any report fails the run; tests/tsan/suppressions.txt silences only
# third-party libraries. Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" tsan

# RenderAllocation is left out: it replaces the global allocation functions,
# which ThreadSanitizer replaces as well.
suites=(
    PulseOutput PulseOutputTest PipeWireOutput PipeWireOutputTest BuiltinSynth BuiltinDevice
    OfflineSynth
    SoundFontHandOver FrmConfigSoundFontTest
    JackPorts JackPortsTest JackSynthTest AlsaSeqPorts
    OwnPortsTest Settings/OwnPortsChoiceTest SystemWithOwnPortsTest
    RealtimeKitTest Cases/RealtimeKitGrant Cases/RealtimeKitRefusal Cases/RaiseToRealtimeFallback
    TakeRecoveryFile UnsavedTakes RecoveredPerformance
    SongExportProgress
    ComposerInTheStudioTest ComposerWithoutAServer
)
pattern="^($(IFS='|'; echo "${suites[*]}"))\\."
# Left out as well: tests that hold JACK's client to the millisecond from
# its very first periods, which the slowed-down client misses again and again
# (the server reports an xrun); the paths they take run in the other JACK
# tests.
timed=(
    JackPortsTest.AStartEndsTheRunBeforeItAndANewRunTakesOver
    JackPortsTest.ClosingLosesNothingAlreadySent
    JackScheduleTest.AScheduledNoteLandsOnTheFrameOfItsDueTime
    ComposerInTheStudioTest.ClosingWhilePlayingLeavesNothingSoundingElsewhere
)
timed_out="^($(IFS='|'; echo "${timed[*]}"))\$"

# Tests that hold to their timing within a period or two may miss it under
# ThreadSanitizer's slowdown and are tried again; a report fails the run
# whatever a later try does, as every report is kept in its own file.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/report suppressions=$root/tests/tsan/suppressions.txt"
cd "$root/build-tsan"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" \
    --repeat until-pass:3 -R "$pattern" -E "$timed_out" "$@" || status=$?
if compgen -G "$reports/report.*" >/dev/null; then
    cat "$reports"/report.*
    echo "ThreadSanitizer reported the races above." >&2
    status=1
fi
exit "$status"

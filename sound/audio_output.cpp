#include "sound/audio_output.h"

#include <sched.h>
#include <unistd.h>

namespace orvane {

Realtime RaiseToRealtime(std::chrono::milliseconds realtimeKitWait) {
    // Above every ordinary thread, low among real-time ones. The output does
    // a bounded piece of work at each request of its sound server, so it
    // cannot starve the server or anything else that runs above it.
    constexpr int kPriority = 15;
    sched_param param{};
    param.sched_priority = kPriority;
    // Pid 0 is the calling thread. A program the process starts must not
    // inherit real-time scheduling, as RealtimeKit's grant does not either.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
        return Realtime::Direct;
    }
    if (MakeThreadRealtime(gettid(), kPriority, realtimeKitWait)) return Realtime::RealtimeKit;
    return Realtime::None;
}

const char* RealtimeName(int realtime) {
    switch (static_cast<Realtime>(realtime)) {
        case Realtime::Direct:
            return "real-time";
        case Realtime::RealtimeKit:
            return "real-time through RealtimeKit";
        default:
            return "not real-time";
    }
}

}  // namespace orvane

#pragma once

#include <sys/types.h>

#include <chrono>

#include "platform/result.h"

namespace orvane {

// How long an audio thread waits for RealtimeKit at most: a wedged system bus
// must not hold up its first period for long.
inline constexpr std::chrono::milliseconds kRealtimeKitWait{250};

// Asks RealtimeKit, the system D-Bus service that grants real-time
// scheduling to ordinary users, to raise thread `tid` of this process (a
// kernel thread id, gettid()) to `priority`, lowered to the most it grants.
// Lowers this process's RLIMIT_RTTIME to the service's maximum first, as the
// service demands. The system bus is DBUS_SYSTEM_BUS_ADDRESS when set.
//
// Fine when granted; otherwise why not (no bus, no service, refused, no
// answer within `wait`, connecting included). Prints nothing and shares no
// connection with the rest of the program: audio threads call it once, at
// their start.
Status MakeThreadRealtime(pid_t tid, int priority,
                          std::chrono::milliseconds wait = kRealtimeKitWait);

}  // namespace orvane

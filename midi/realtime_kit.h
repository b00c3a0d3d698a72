#pragma once

#include <sys/types.h>

#include "platform/result.h"

namespace orvane {

// Asks RealtimeKit, the system D-Bus service that grants real-time
// scheduling to ordinary users, to raise thread `tid` of this process (a
// kernel thread id, gettid()) to `priority`, lowered to the most it grants.
// Lowers this process's RLIMIT_RTTIME to the service's maximum first, as the
// service demands. The system bus is DBUS_SYSTEM_BUS_ADDRESS when set.
//
// Fine when granted; otherwise why not (no bus, no service, refused). Gives
// up after a few hundred milliseconds, prints nothing, and shares no
// connection with the rest of the program: audio threads call it once, at
// their start.
Status MakeThreadRealtime(pid_t tid, int priority);

}  // namespace orvane

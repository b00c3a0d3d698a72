#include "midi/audio_output.h"

#include <pthread.h>
#include <sched.h>

namespace orvane {

void RaiseToRealtime() {
    // Above every ordinary thread, low among real-time ones. The output does
    // a bounded piece of work at each request of its sound server, so it
    // cannot starve the server or anything else that runs above it.
    sched_param param{};
    param.sched_priority = 15;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace orvane

#include "player/playback_loop.h"

#include <algorithm>

namespace orvane {

PlaybackLoop::PlaybackLoop(const Clock& clock, EventPump& pump, const EventTable& events,
                           EventSender& sender, const bool& stopPressed, const bool& closing)
    : clock_(clock),
      pump_(pump),
      events_(events),
      sender_(sender),
      stopPressed_(stopPressed),
      closing_(closing) {}

double PlaybackLoop::dueTime(int index) const {
    return start_ + events_.soundingTime(index);
}

bool PlaybackLoop::nextEventIsDue() const {
    return nextEvent_ < events_.EventCount && clock_.now() > dueTime(nextEvent_);
}

PlaybackLoop::Ending PlaybackLoop::Run() {
    start_ = clock_.now();
    nextEvent_ = 0;
    double nextRefresh = clock_.now();
    // The elapsed time of a refresh that has not been drawn yet.
    std::optional<float> undrawn;
    for (;;) {
        pump_.yield();
        if (closing_) return Ending::Abandoned;
        if (nextEventIsDue()) {
            sender_.PlayEvent(events_, nextEvent_, dueTime(nextEvent_));
            ++nextEvent_;
        }
        const double now = clock_.now();
        if (now > nextRefresh) {
            nextRefresh += kRefreshInterval;
            undrawn = static_cast<float>(now - start_);
            if (nextEvent_ == events_.EventCount || stopPressed_) {
                draw(undrawn);
                return Ending::Finished;
            }
            pump_.yield();
            if (closing_) return Ending::Abandoned;
        }
        // A drawing takes a few hundred microseconds: events already due go
        // first, so that a refresh never holds up a chord.
        if (!nextEventIsDue()) draw(undrawn);
        waitForNextDeadline(nextRefresh);
    }
}

void PlaybackLoop::draw(std::optional<float>& undrawn) {
    if (!undrawn) return;
    if (onRefresh) onRefresh(*undrawn);
    undrawn.reset();
}

// Waits until the next event falls due or the next refresh comes, whichever
// is first; when either has already passed, the next round starts at once.
void PlaybackLoop::waitForNextDeadline(double nextRefresh) {
    double deadline = nextRefresh;
    if (nextEvent_ < events_.EventCount) {
        deadline = std::min(deadline, dueTime(nextEvent_));
    }
    if (clock_.now() <= deadline) pump_.waitUntil(deadline);
}

}  // namespace orvane

#pragma once

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "player/event_sender.h"
#include "song/event_table.h"

namespace orvane {

// The rounds of one playback. Each round yields to events, sends at most one
// event that has fallen due (in table order), and refreshes when the refresh
// time has passed; refreshes come every 0.05 s, the next one counted from the
// last, and only a refresh looks at the end of the song and at Stop. Between
// rounds it waits for the nearest due time instead of spinning.
class PlaybackLoop {
  public:
    static constexpr double kRefreshInterval = 0.05;

    enum class Ending {
        Finished,   // at a refresh: the last event was sent or Stop was pressed
        Abandoned,  // the window closed under it: nothing more is done
    };

    // `stopPressed` and `closing` are the window's flags, set by its handlers
    // while the loop yields.
    PlaybackLoop(const Clock& clock, EventPump& pump, const EventTable& events, EventSender& sender,
                 const bool& stopPressed, const bool& closing);

    // Runs the rounds until the playback ends.
    Ending Run();

    // Draws a refresh, with the seconds since the start as they stood at the
    // refresh. Called once no event is waiting to be sent.
    std::function<void(float elapsed)> onRefresh;

  private:
    double dueTime(int index) const;
    void draw(std::optional<float>& undrawn);
    bool nextEventIsDue() const;
    void waitForNextDeadline(double nextRefresh);

    const Clock& clock_;
    EventPump& pump_;
    const EventTable& events_;
    EventSender& sender_;
    const bool& stopPressed_;
    const bool& closing_;
    // The clock reading that the song's times count from.
    double start_ = 0;
    int nextEvent_ = 0;
};

}  // namespace orvane

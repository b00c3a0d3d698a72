#pragma once

namespace orvane {

// How a loop running inside an event handler lets the window's other events
// through. Handlers delivered here run re-entrantly, inside the caller.
class EventPump {
  public:
    virtual ~EventPump() = default;
    // Delivers every pending event, then returns.
    virtual void yield() = 0;
    // Delivers events as they arrive and returns after the first batch, or once
    // the clock has passed `deadline` (a Clock reading), whichever comes first.
    virtual void waitUntil(double deadline) = 0;
};

}  // namespace orvane

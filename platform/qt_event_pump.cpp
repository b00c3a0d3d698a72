#include "platform/qt_event_pump.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"

namespace orvane {
namespace {

// A timer wake-up comes a few tens of microseconds late, and now and then
// later still: the timer is set this much early and the rest is polled, which
// costs a fraction of a millisecond of one core per deadline.
constexpr double kPollBefore = 0.0003;

double monotonicNow() {
    return SteadyClock().now();
}

}  // namespace

QtEventPump::QtEventPump() {
    // The default 50 us timer slack would be added to every wake-up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = timerFd_] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] auto n = ::read(fd, &expirations, sizeof expirations);
        });
    }
}

QtEventPump::~QtEventPump() {
    notifier_.reset();
    if (timerFd_ >= 0) ::close(timerFd_);
}

void QtEventPump::yield() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::waitUntil(double deadline) {
    const double wakeAt = deadline - kPollBefore;
    if (timerFd_ < 0 || monotonicNow() >= wakeAt) {
        yield();
        return;
    }
    itimerspec spec{};
    double whole = 0;
    const double frac = std::modf(std::max(wakeAt, 0.0), &whole);
    spec.it_value.tv_sec = static_cast<time_t>(whole);
    spec.it_value.tv_nsec = static_cast<long>(frac * 1e9);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace orvane

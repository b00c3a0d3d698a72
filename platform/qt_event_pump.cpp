#include "platform/qt_event_pump.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <cstdint>

namespace orvane {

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

void QtEventPump::yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitUntil(double deadline) {
    if (timerFd_ < 0) {
        yield();
        return;
    }
    itimerspec spec{};
    double whole = 0;
    const double frac = std::modf(std::max(deadline, 0.0), &whole);
    spec.it_value.tv_sec = static_cast<time_t>(whole);
    spec.it_value.tv_nsec = static_cast<long>(frac * 1e9);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace orvane

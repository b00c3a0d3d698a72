#include "sound/realtime_kit.h"

#include <dbus/dbus.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace orvane {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// Debian's system bus, where DBUS_SYSTEM_BUS_ADDRESS names none.
constexpr const char* kSystemBus = "unix:path=/run/dbus/system_bus_socket";
using Clock = std::chrono::steady_clock;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// `what`, and what libdbus said about it; frees `error`.
Status Failed(const std::string& what, DBusError& error) {
    std::string message = what;
    if (dbus_error_is_set(&error)) message += std::string(": ") + error.message;
    dbus_error_free(&error);
    return Status::Failed(message);
}

// One exchange with the system bus on a connection of its own (never the one
// Qt shares), all of it within `wait` from its making. The connection is
// made by hand rather than with dbus_bus_get_private, whose registration
// waits libdbus's default 25 s on a bus that does not answer.
class Exchange {
  public:
    explicit Exchange(std::chrono::milliseconds wait) : deadline_(Clock::now() + wait) {}
    ~Exchange() {
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Status connect();
    // The reply to `request`; an error reply or no reply by the deadline is a
    // failure.
    Result<Message> call(Message request);
    // A number property of RealtimeKit (it has them as i and x).
    Result<std::int64_t> property(const char* name);

  private:
    int millisecondsLeft() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now())
                .count());
    }

    Clock::time_point deadline_;
    DBusConnection* connection_ = nullptr;
};

Status Exchange::connect() {
    const char* given = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* address = given && *given ? given : kSystemBus;
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address, &error);
    if (!connection_) return Failed("no system bus", error);
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // Until the bus lets the connection in, libdbus waits without a limit to
    // send anything, so the handshake is driven here, within the deadline.
    while (!dbus_connection_get_is_authenticated(connection_)) {
        const int left = millisecondsLeft();
        if (left <= 0 || !dbus_connection_read_write(connection_, left)) {
            return Status::Failed("the system bus did not let us in");
        }
    }
    Result<Message> hello = call(Message(dbus_message_new_method_call(
        DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello")));
    if (!hello) return hello.status();
    const char* name = nullptr;
    if (!dbus_message_get_args(hello->get(), &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        return Failed("the system bus answered Hello strangely", error);
    }
    dbus_bus_set_unique_name(connection_, name);
    return {};
}

Result<Message> Exchange::call(Message request) {
    if (!request) return Status::Failed("out of memory");
    const int left = millisecondsLeft();
    if (left <= 0) return Status::Failed("the system bus did not answer in time");
    DBusError error;
    dbus_error_init(&error);
    Message reply(
        dbus_connection_send_with_reply_and_block(connection_, request.get(), left, &error));
    if (!reply) return Failed(dbus_message_get_member(request.get()), error);
    return reply;
}

Result<std::int64_t> Exchange::property(const char* name) {
    Message request(
        dbus_message_new_method_call(kService, kObject, DBUS_INTERFACE_PROPERTIES, "Get"));
    const char* interface = kService;
    if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface,
                                              DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        return Status::Failed("out of memory");
    }
    Result<Message> reply = call(std::move(request));
    if (!reply) return reply.status();
    DBusMessageIter args;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply->get(), &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return Status::Failed(std::string("RealtimeKit has no ") + name);
    }
    dbus_message_iter_recurse(&args, &variant);
    const int type = dbus_message_iter_get_arg_type(&variant);
    if (type == DBUS_TYPE_INT32) {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        return std::int64_t{value};
    }
    if (type == DBUS_TYPE_INT64) {
        dbus_int64_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        return std::int64_t{value};
    }
    return Status::Failed(std::string("RealtimeKit's ") + name + " is not a number");
}

// RealtimeKit only raises a thread whose process cannot run real-time for
// longer than `usec` without blocking (the kernel's guard against a runaway
// real-time thread), so the hard limit must be at most that.
Status LimitRealtimeRun(std::int64_t usec) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return Status::Failed("no RLIMIT_RTTIME");
    limit.rlim_max = std::min(limit.rlim_max, static_cast<rlim_t>(usec));
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return Status::Failed(std::string("cannot set RLIMIT_RTTIME: ") + strerror(errno));
    }
    return {};
}

}  // namespace

Status MakeThreadRealtime(pid_t tid, int priority, std::chrono::milliseconds wait) {
    assert(priority >= 1);
    Exchange bus(wait);
    if (Status connected = bus.connect(); !connected) return connected;
    const Result<std::int64_t> most = bus.property("MaxRealtimePriority");
    if (!most) return most.status();
    const Result<std::int64_t> longest = bus.property("RTTimeUSecMax");
    if (!longest) return longest.status();
    if (*most < 1 || *longest < 1) return Status::Failed("RealtimeKit grants no real-time");
    if (Status limited = LimitRealtimeRun(*longest); !limited) return limited;

    Message request(
        dbus_message_new_method_call(kService, kObject, kService, "MakeThreadRealtime"));
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    const dbus_uint32_t level = static_cast<dbus_uint32_t>(std::min<std::int64_t>(priority, *most));
    if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_UINT64, &thread,
                                              DBUS_TYPE_UINT32, &level, DBUS_TYPE_INVALID)) {
        return Status::Failed("out of memory");
    }
    return bus.call(std::move(request)).status();
}

}  // namespace orvane

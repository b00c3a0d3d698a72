#include "sound/realtime_kit.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sound/audio_output.h"
#include "tests/support/server_process.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
// The wait given to the client where it must get through: a loaded machine
// can take longer than an audio thread's wait for the whole exchange.
constexpr auto kPatiently = 10s;
// The wait given where the client must fail, and the bound it must fail
// within: far below libdbus's default wait of 25 s, which a wedged bus
// would otherwise hold the caller for.
constexpr auto kWait = 2s;
constexpr auto kPromptly = 10s;

// A folder of the test's own, removed when it goes.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/orvane-rtkit-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// A bus like the system bus, on a socket in `folder`: a dbus-daemon of the
// test's own, whose policy lets anyone own a name and call it.
class PrivateBus {
  public:
    explicit PrivateBus(const std::string& folder) {
        const std::string config = folder + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC "
               "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type>"
               "<listen>unix:path="
            << folder
            << "/system_bus_socket</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        start(config);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus did not start.
    const std::string& address() const { return address_; }

  private:
    // The daemon prints its address once it listens.
    void start(const std::string& config) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::string why;
        process_ = test::ServerProcess::Spawn({{"dbus-daemon", "--nofork", "--nosyslog",
                                                "--print-address", "--config-file=" + config},
                                               {},
                                               out[1]},
                                              why);
        close(out[1]);
        pollfd ready{out[0], POLLIN, 0};
        char line[512] = {};
        if (process_ && poll(&ready, 1, 10'000) == 1) {
            const ssize_t n = read(out[0], line, sizeof line - 1);
            if (n > 0) address_.assign(line, static_cast<std::size_t>(n));
            while (!address_.empty() && address_.back() == '\n') address_.pop_back();
        }
        close(out[0]);
    }

    std::unique_ptr<test::ServerProcess> process_;
    std::string address_;
};

// What the stand-in answers to MakeThreadRealtime.
enum class Answer { Grant, Refuse, Nothing };

// What MakeThreadRealtime was asked, and the caller's RLIMIT_RTTIME then.
struct Request {
    std::uint64_t tid = 0;
    std::uint32_t priority = 0;
    rlimit rttime{};
};

// A stand-in for RealtimeKit on `address`: owns its name, answers the two
// properties and notes each MakeThreadRealtime, on a thread of its own.
class FakeRealtimeKit {
  public:
    struct Setup {
        std::int32_t maxPriority = 20;
        std::int64_t rttimeMax = 200'000;
        Answer answer = Answer::Grant;
    };

    FakeRealtimeKit(const std::string& address, Setup setup) : setup_(setup) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&error);
    }
    ~FakeRealtimeKit() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    FakeRealtimeKit(const FakeRealtimeKit&) = delete;
    FakeRealtimeKit& operator=(const FakeRealtimeKit&) = delete;

    bool serving() const { return thread_.joinable(); }
    std::optional<Request> request() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

  private:
    void serve() {
        while (!stop_) {
            dbus_connection_read_write(connection_, 20);
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                if (setup_.answer != Answer::Nothing) answer(message);
                dbus_message_unref(message);
            }
        }
    }

    void answer(DBusMessage* call) {
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")) {
            reply = property(call);
        } else if (dbus_message_is_method_call(call, kService, "MakeThreadRealtime")) {
            note(call);
            reply = setup_.answer == Answer::Grant
                        ? dbus_message_new_method_return(call)
                        : dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "Refused");
        }
        if (!reply) return;
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
    }

    DBusMessage* property(DBusMessage* call) const {
        const char* interface = nullptr;
        const char* name = nullptr;
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                   &name, DBUS_TYPE_INVALID)) {
            return nullptr;
        }
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter args;
        DBusMessageIter variant;
        dbus_message_iter_init_append(reply, &args);
        if (std::string(name) == "MaxRealtimePriority") {
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &setup_.maxPriority);
        } else {
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "x", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &setup_.rttimeMax);
        }
        dbus_message_iter_close_container(&args, &variant);
        return reply;
    }

    // The limit is the process's, so here it is what the caller set.
    void note(DBusMessage* call) {
        Request request;
        dbus_uint64_t tid = 0;
        dbus_uint32_t priority = 0;
        dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &priority,
                              DBUS_TYPE_INVALID);
        request.tid = tid;
        request.priority = priority;
        getrlimit(RLIMIT_RTTIME, &request.rttime);
        const std::lock_guard<std::mutex> lock(mutex_);
        request_ = request;
    }

    const Setup setup_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::optional<Request> request_;
};

// What `run` wrote on stdout and stderr.
std::string Output(const std::function<void()>& run) {
    std::fflush(nullptr);
    FILE* caught = std::tmpfile();
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(fileno(caught), STDOUT_FILENO);
    dup2(fileno(caught), STDERR_FILENO);
    run();
    std::fflush(nullptr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    std::string text;
    std::rewind(caught);
    for (int c = 0; (c = std::fgetc(caught)) != EOF;) text += static_cast<char>(c);
    std::fclose(caught);
    return text;
}

// Runs `run` on a thread of its own, so its tid is not the process's id.
template <typename Run>
auto OnThread(Run run) {
    decltype(run()) result{};
    std::thread([&] { result = run(); }).join();
    return result;
}

// The calling thread may no longer set real-time scheduling itself, even as
// root: without CAP_SYS_NICE the (lowered) RLIMIT_RTPRIO rules.
void DropRealtimePrivilege() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    syscall(SYS_capset, &header, data);
}

// Each test points the system bus at its own and may change the process's
// real-time limits; all of it is put back.
class RealtimeKitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path.empty());
        getrlimit(RLIMIT_RTTIME, &rttime_);
        getrlimit(RLIMIT_RTPRIO, &rtprio_);
        if (const char* given = getenv("DBUS_SYSTEM_BUS_ADDRESS")) address_ = given;
    }
    void TearDown() override {
        setrlimit(RLIMIT_RTTIME, &rttime_);
        setrlimit(RLIMIT_RTPRIO, &rtprio_);
        if (address_) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address_->c_str(), 1);
        } else {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }

    // A private bus as the system bus; false where dbus-daemon is missing.
    bool startBus() {
        bus_.emplace(folder_.path);
        if (bus_->address().empty()) return false;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
        return true;
    }

    Folder folder_;
    std::optional<PrivateBus> bus_;

  private:
    rlimit rttime_{};
    rlimit rtprio_{};
    std::optional<std::string> address_;
};

constexpr const char* kNoBus = "dbus-daemon did not start (is it installed?)";

struct GrantCase {
    const char* name;
    std::int32_t maxPriority;
    std::int64_t rttimeMax;
    // The process's RLIMIT_RTTIME before the call. A hard limit, once
    // lowered, cannot be raised again without CAP_SYS_RESOURCE, so within one
    // run of the program it may already be lower.
    rlim_t rttimeBefore;
    std::uint32_t priority;
};

class RealtimeKitGrant : public RealtimeKitTest, public ::testing::WithParamInterface<GrantCase> {};

// The request names the calling thread, at the priority asked for but no
// higher than the service grants, once the process's real-time run is
// limited within the service's maximum (and never raised).
TEST_P(RealtimeKitGrant, AsksForTheCallingThreadWithinTheServicesLimits) {
    const GrantCase& c = GetParam();
    if (!startBus()) GTEST_SKIP() << kNoBus;
    FakeRealtimeKit service(bus_->address(), {c.maxPriority, c.rttimeMax, Answer::Grant});
    ASSERT_TRUE(service.serving());
    rlimit before{};
    getrlimit(RLIMIT_RTTIME, &before);
    before.rlim_cur = before.rlim_max = std::min(before.rlim_max, c.rttimeBefore);
    ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &before), 0);

    pid_t tid = 0;
    const bool granted = OnThread([&] {
        tid = gettid();
        return MakeThreadRealtime(tid, 15, kPatiently).ok();
    });

    EXPECT_TRUE(granted);
    ASSERT_TRUE(service.request());
    EXPECT_EQ(service.request()->tid, static_cast<std::uint64_t>(tid));
    EXPECT_NE(tid, getpid());
    EXPECT_EQ(service.request()->priority, c.priority);
    const rlim_t expected = std::min(before.rlim_max, static_cast<rlim_t>(c.rttimeMax));
    EXPECT_EQ(service.request()->rttime.rlim_max, expected);
    EXPECT_LE(service.request()->rttime.rlim_cur, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealtimeKitGrant,
                         ::testing::Values(GrantCase{"AsAsked", 20, 200'000, RLIM_INFINITY, 15},
                                           GrantCase{"ClampedToTheMost", 10, 100'000, RLIM_INFINITY,
                                                     10},
                                           GrantCase{"LowerLimitKept", 20, 200'000, 50'000, 15}),
                         [](const auto& p) { return std::string(p.param.name); });

// Where to point the system bus for a case that fails.
enum class Bus { Running, Missing, Silent };

struct RefusalCase {
    const char* name;
    Bus bus;
    std::optional<Answer> service;  // none: no service on the bus
};

class RealtimeKitRefusal : public RealtimeKitTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// Anything short of a grant is a failure that says why, comes within a
// fraction of a second (a bus or service that never answers included) and
// prints nothing.
TEST_P(RealtimeKitRefusal, FailsQuietlyAndPromptly) {
    const RefusalCase& c = GetParam();
    std::optional<FakeRealtimeKit> service;
    int listener = -1;
    if (c.bus == Bus::Running) {
        if (!startBus()) GTEST_SKIP() << kNoBus;
        if (c.service) {
            service.emplace(bus_->address(), FakeRealtimeKit::Setup{20, 200'000, *c.service});
            ASSERT_TRUE(service->serving());
        }
    } else {
        // A socket that takes connections but never says a word, or none.
        const std::string path = folder_.path + "/system_bus_socket";
        if (c.bus == Bus::Silent) {
            listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path, sizeof address.sun_path - 1);
            ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(listener, 4), 0);
        }
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    }

    Status status;
    const auto start = std::chrono::steady_clock::now();
    const std::string output =
        Output([&] { status = OnThread([] { return MakeThreadRealtime(gettid(), 15, kWait); }); });
    const auto took = std::chrono::steady_clock::now() - start;
    if (listener >= 0) close(listener);

    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.message().empty());
    EXPECT_EQ(output, "");
    EXPECT_LT(took, kPromptly);
    if (service && *c.service == Answer::Refuse) {
        EXPECT_TRUE(service->request());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealtimeKitRefusal,
    ::testing::Values(RefusalCase{"ServiceRefuses", Bus::Running, Answer::Refuse},
                      RefusalCase{"ServiceNeverAnswers", Bus::Running, Answer::Nothing},
                      RefusalCase{"NoService", Bus::Running, std::nullopt},
                      RefusalCase{"NoBus", Bus::Missing, std::nullopt},
                      RefusalCase{"BusNeverAnswers", Bus::Silent, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Where the thread may set real-time scheduling itself (root here), it does
// so without asking, and a child it starts does not inherit it.
TEST_F(RealtimeKitTest, RaiseToRealtimeSetsItDirectlyWhereAllowed) {
    if (!startBus()) GTEST_SKIP() << kNoBus;
    FakeRealtimeKit service(bus_->address(), {});
    ASSERT_TRUE(service.serving());
    int policy = -1;
    const Realtime got = OnThread([&] {
        const Realtime result = RaiseToRealtime(kPatiently);
        policy = sched_getscheduler(0);
        return result;
    });
    if (got != Realtime::Direct) GTEST_SKIP() << "this process may not set real-time itself";
    EXPECT_EQ(policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
    EXPECT_FALSE(service.request());
}

struct FallbackCase {
    const char* name;
    Answer answer;
    Realtime expected;
};

class RaiseToRealtimeFallback : public RealtimeKitTest,
                                public ::testing::WithParamInterface<FallbackCase> {};

// Refused directly, the thread asks RealtimeKit for itself; refused there
// too, it stays an ordinary thread.
TEST_P(RaiseToRealtimeFallback, AsksRealtimeKitWhenRefusedDirectly) {
    const FallbackCase& c = GetParam();
    if (!startBus()) GTEST_SKIP() << kNoBus;
    FakeRealtimeKit service(bus_->address(), {20, 200'000, c.answer});
    ASSERT_TRUE(service.serving());
    rlimit none{};
    getrlimit(RLIMIT_RTPRIO, &none);
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);

    pid_t tid = 0;
    int policy = -1;
    const Realtime got = OnThread([&] {
        DropRealtimePrivilege();
        tid = gettid();
        const Realtime result = RaiseToRealtime(kPatiently);
        policy = sched_getscheduler(0);
        return result;
    });

    EXPECT_EQ(got, c.expected);
    ASSERT_TRUE(service.request());
    EXPECT_EQ(service.request()->tid, static_cast<std::uint64_t>(tid));
    EXPECT_EQ(service.request()->priority, 15u);
    // The stand-in changes nothing itself, so the thread's own attempt failed.
    EXPECT_EQ(policy, SCHED_OTHER);
}

INSTANTIATE_TEST_SUITE_P(Cases, RaiseToRealtimeFallback,
                         ::testing::Values(FallbackCase{"Granted", Answer::Grant,
                                                        Realtime::RealtimeKit},
                                           FallbackCase{"Refused", Answer::Refuse, Realtime::None}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orvane

#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace orvane {

// The one way an operation that can fail says so: it returns a Status (or a
// Result<T> when it also gives a value), which is either fine or carries the
// message a person reads ("No such file or directory", "it is a folder").
// A window puts the message in its own sentence; nothing parses it.
class [[nodiscard]] Status {
  public:
    // Fine.
    Status() = default;
    // Failed, for the reason in `message`, which is never empty.
    static Status Failed(std::string message) {
        assert(!message.empty() && "a failure says why");
        Status s;
        s.message_ = std::move(message);
        return s;
    }

    bool ok() const { return message_.empty(); }
    explicit operator bool() const { return ok(); }
    // Why it failed; empty when it did not.
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

// A value, or the reason there is none.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
    Result(Status failure) : state_(std::move(failure)) {  // NOLINT(google-explicit-constructor)
        assert(!std::get<Status>(state_).ok() && "a Result made from a Status holds a failure");
    }

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    // Why it failed; empty when it did not.
    const std::string& message() const {
        static const std::string none;
        return ok() ? none : std::get<Status>(state_).message();
    }
    Status status() const { return ok() ? Status() : std::get<Status>(state_); }

    // The value; only when ok().
    T& value() {
        assert(ok());
        return std::get<T>(state_);
    }
    const T& value() const {
        assert(ok());
        return std::get<T>(state_);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, Status> state_;
};

}  // namespace orvane

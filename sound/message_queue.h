#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "midi/short_message.h"

namespace orvane {

// Hands messages from the GUI thread to the audio thread without a lock, so
// the audio thread never waits for a thread that the desktop has put aside.
// One writer and one reader.
class MessageQueue {
  public:
    struct Item {
        ShortMessage message;
        // The frame to play it at (SynthSchedule::place).
        std::int64_t frame;
    };
    static constexpr std::size_t kCapacity = 8192;  // a power of two

    // False when the queue is full (the audio thread has stopped taking).
    bool push(const Item& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
        items_[tail & (kCapacity - 1)] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Calls `take` for each waiting item, oldest first.
    template <typename Take>
    void drain(Take&& take) {
        std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        for (; head != tail; ++head) {
            take(items_[head & (kCapacity - 1)]);
            head_.store(head + 1, std::memory_order_release);
        }
    }

  private:
    std::array<Item, kCapacity> items_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

}  // namespace orvane

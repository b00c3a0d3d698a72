/*
 * Tests a descriptor owner that closes only when it is the last holder, and WriteAll, which must
 * deliver every byte in order when a signal cuts each write short and must report a failed write.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

namespace orvane {
namespace {

bool IsOpen(int fd) {
    // F_GETFD returns -1 for a descriptor that is not open, so this tells open from closed without
    // touching the file.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhoeverHoldsItLast) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    FileDescriptor holder;
    {
        FileDescriptor opened(first);
        FileDescriptor moved(std::move(opened));
        EXPECT_FALSE(opened.valid());  // NOLINT(bugprone-use-after-move): what a move leaves
        holder = std::move(moved);
    }
    // Neither the moved-from owner nor the one moved out of closes at scope end; holder alone owns
    // first.
    EXPECT_TRUE(IsOpen(first)) << "an owner that handed it over closes nothing";
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    holder = FileDescriptor(second);
    EXPECT_FALSE(IsOpen(first)) << "a new descriptor takes the old one's place";
    // release hands back the number without closing it, so the test closes second itself.
    EXPECT_EQ(holder.release(), second);
    EXPECT_TRUE(IsOpen(second)) << "released, not closed";
    ::close(second);
}

volatile std::sig_atomic_t interruptions = 0;

void CountInterruption(int) {
    interruptions = interruptions + 1;
}

// A reader drains a small pipe and, before each read, sends the writer a
// signal whose handler does not restart system calls: the writer's write()
// returns early, after part of the bytes or before any (EINTR), again and
// again.
TEST(WriteAll, GoesOnAfterWritesThatASignalCutsShort) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 4096);
    struct sigaction interrupt = {};
    // sa_flags stays zero, so SA_RESTART is off and an interrupted write returns EINTR or a short
    // count instead of resuming.
    interrupt.sa_handler = CountInterruption;
    sigemptyset(&interrupt.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
    interruptions = 0;

    std::string bytes(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides neither the 1000-byte reads nor the
    // 4096-byte pipe, so a chunk written twice or skipped changes what is received.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::atomic<bool> writing = true;
    const pthread_t writer = ::pthread_self();
    std::string received;
    std::thread reader([&] {
        char buffer[1000];
        for (;;) {
            if (writing) ::pthread_kill(writer, SIGUSR1);
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    const bool written = WriteAll(writeEnd.get(), bytes);
    // Signals stop before the write end closes, so the reader then reads to end of file and leaves
    // its loop.
    writing = false;
    writeEnd.close();
    reader.join();
    ::sigaction(SIGUSR1, &before, nullptr);

    EXPECT_TRUE(written);
    EXPECT_GT(interruptions, 0);
    ASSERT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "every byte once, in order";
}

TEST(WriteAll, AFailedWriteSaysSo) {
    FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly.valid());
    // errno is cleared so the EBADF checked below can only come from this write to a read-only
    // descriptor.
    errno = 0;
    EXPECT_FALSE(WriteAll(readOnly.get(), "take"));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace orvane

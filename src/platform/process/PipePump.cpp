/*
 * Serves a child's three pipes from a single poll() loop, so that neither side blocks for good on
 * a full pipe while the other waits. An open descriptor in a member means that stream is
 * unfinished: writeInput() and readInto() close theirs when it ends or fails, and pump() stops
 * once none is open. SIGPIPE is held back on the calling thread for the whole loop.
 */
#include "platform/process/PipePump.h"

#include <poll.h>
#include <signal.h>

#include <array>
#include <cerrno>

namespace platform::process {
namespace {

// The most that one read or write moves, and the size of the read buffer on the stack.
constexpr std::size_t kChunk = 64 * 1024;

// Keeps SIGPIPE blocked on this thread while it lives, and discards a SIGPIPE
// that our own writes raised, so a child that stops reading cannot end the
// process.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending is not ours, so the destructor must leave it in
        // place.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeGuard() {
        // Has to come before the old mask returns: unblocking with our SIGPIPE still pending would
        // deliver it.
        if (!wasPending_) discardPending();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    static void discardPending() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) != 1) return;
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        // A zero timeout makes sigtimedwait() take the pending signal or return at once.
        const timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

    sigset_t previous_{};
    bool wasPending_ = false;
};

}  // namespace

PipePump::PipePump(UniqueFd inputWrite, UniqueFd outputRead, UniqueFd errorRead, const std::string& input,
                   std::size_t maxOutputBytes)
    : input_(std::move(inputWrite)),
      output_(std::move(outputRead)),
      error_(std::move(errorRead)),
      inputText_(input),
      maxOutputBytes_(maxOutputBytes) {
    // With nothing to write, closing now gives the child end of file straight away.
    if (inputText_.empty()) input_.reset();
}

void PipePump::pump(SubprocessResult& result) {
    SigpipeGuard guard;
    while (input_.isOpen() || output_.isOpen() || error_.isOpen()) {
        // A closed descriptor is given as -1, which poll() skips.
        std::array<pollfd, 3> fds{{
            {input_.get(), POLLOUT, 0},
            {output_.get(), POLLIN, 0},
            {error_.get(), POLLIN, 0},
        }};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;  // only when the kernel is out of memory: give up the streams
        }
        // Tests for any event, since a hang-up or error may come without POLLIN or POLLOUT; the
        // read or write then finds the cause and closes the pipe.
        if (fds[0].revents != 0) writeInput();
        if (fds[1].revents != 0) readInto(output_, result.standardOutput, result.outputTruncated);
        if (fds[2].revents != 0) readInto(error_, result.standardError, result.errorTruncated);
    }
}

void PipePump::writeInput() {
    const std::size_t left = inputText_.size() - written_;
    const ssize_t n = ::write(input_.get(), inputText_.data() + written_, left < kChunk ? left : kChunk);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        input_.reset();  // EPIPE: the child stopped reading; it gets no more
        return;
    }
    written_ += static_cast<std::size_t>(n);
    // Closing the pipe is what tells the child that its input is complete.
    if (written_ == inputText_.size()) input_.reset();
}

void PipePump::readInto(UniqueFd& pipe, std::string& text, bool& truncated) {
    std::array<char, kChunk> buffer;
    const ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        pipe.reset();
        return;
    }
    if (n == 0) {
        pipe.reset();
        return;
    }
    const auto count = static_cast<std::size_t>(n);
    // With a limit of 10, 8 bytes held and 5 read, room is 2: two bytes are appended and truncated
    // is set. Bytes beyond the limit are still read and dropped, so the child does not stall on a
    // full pipe.
    const std::size_t room = text.size() < maxOutputBytes_ ? maxOutputBytes_ - text.size() : 0;
    if (count > room) truncated = true;
    text.append(buffer.data(), count < room ? count : room);
}

}  // namespace platform::process

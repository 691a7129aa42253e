#include "platform/ipc/BusConnection.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/BusConnectionImpl.h"

#include <sdbus-c++/Error.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::ipc {

namespace detail {

BusConnectionImpl::BusConnectionImpl(std::unique_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)), uniqueName_(connection_->getUniqueName()) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BusConnectionImpl::~BusConnectionImpl() {
    close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void BusConnectionImpl::start() {
    if (thread_.joinable() || stopping_.load())
        return;
    thread_ = std::thread([this] { loop(); });
    started_.store(true);
}

void BusConnectionImpl::close() {
    stopping_.store(true);
    open_.store(false);
    wake();
    if (thread_.joinable()) {
        if (isLoopThread())
            thread_.detach();
        else
            thread_.join();
    }
}

void BusConnectionImpl::setClosedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    closedHandler_ = std::move(handler);
}

void BusConnectionImpl::runOnLoop(std::function<void()> task) {
    if (isLoopThread()) {
        task();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!loopEnded_) {
            tasks_.push_back(std::move(task));
            task = nullptr;
        }
    }
    if (task)
        task();  // no loop will ever run it; the bus operation just fails
    else
        wake();
}

void BusConnectionImpl::wake() {
    if (wakeFd_ < 0)
        return;
    std::uint64_t one = 1;
    ssize_t written = ::write(wakeFd_, &one, sizeof one);
    (void)written;  // a full counter already means "wake up"
}

void BusConnectionImpl::drainWake() {
    std::uint64_t value = 0;
    ssize_t got = ::read(wakeFd_, &value, sizeof value);
    (void)got;
}

bool BusConnectionImpl::runTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        try {
            task();
        } catch (const std::exception&) {
            // A task reports its own failures; the loop goes on.
        }
    }
    return !tasks.empty();
}

namespace {

// Marks the thread that holds the reading role for as long as it holds it.
class ReaderMark {
public:
    explicit ReaderMark(std::atomic<std::thread::id>& reader) : reader_(reader) {
        reader_.store(std::this_thread::get_id());
    }
    ~ReaderMark() { reader_.store(std::thread::id{}); }
    ReaderMark(const ReaderMark&) = delete;
    ReaderMark& operator=(const ReaderMark&) = delete;

private:
    std::atomic<std::thread::id>& reader_;
};

class RoleRelease {
public:
    explicit RoleRelease(ReadingRole& role) : role_(role) {}
    ~RoleRelease() { role_.release(); }
    RoleRelease(const RoleRelease&) = delete;
    RoleRelease& operator=(const RoleRelease&) = delete;

private:
    ReadingRole& role_;
};

// poll()'s time-out: the bus's own, shortened to the deadline.
int pollTimeout(int busTimeout, std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    left = std::clamp<long long>(left, 0, 24 * 3600 * 1000);
    return busTimeout < 0 ? static_cast<int>(left) : static_cast<int>(std::min<long long>(busTimeout, left));
}

}  // namespace

void BusConnectionImpl::loop() {
    loopThreadId_.store(std::this_thread::get_id());
    bool dropped = false;
    bool woken = false;
    while (!stopping_.load()) {
        sdbus::IConnection::PollData pollData{};
        {
            // The role is held for one turn only, never while waiting, so
            // that a synchronous caller can take it at once.
            role_.takeForLoop();
            RoleRelease release(role_);
            if (stopping_.load())
                break;
            // Only the holder of the role takes wake-ups: one meant for a
            // caller that reads is never taken from it here.
            if (woken)
                drainWake();
            ReaderMark mark(readerThreadId_);
            try {
                runTasks();
                // Everything already received first; then wait for the socket, a
                // time-out, or a wake-up from another thread.
                while (!stopping_.load() && connection_->processPendingRequest()) {
                }
                if (stopping_.load())
                    break;
                pollData = connection_->getEventLoopPollData();
            } catch (const sdbus::Error&) {
                dropped = true;
                break;
            }
        }
        pollfd fds[2] = {{pollData.fd, pollData.events, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, pollData.getPollTimeout()) < 0 && errno != EINTR)
            break;
        woken = (fds[1].revents & POLLIN) != 0;
    }
    open_.store(false);
    if (dropped && !stopping_.load()) {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            handler = closedHandler_;
        }
        if (handler)
            handler();
    }
    // Tasks that can no longer run on a loop are run here, so that nothing
    // waiting for them is left hanging; later ones run on their caller.
    {
        std::lock_guard lock(mutex_);
        loopEnded_ = true;
    }
    runTasks();
}

BusConnectionImpl::ReadResult BusConnectionImpl::readUntil(const std::function<void()>& begin, int doneFd,
                                                           const std::function<bool()>& done,
                                                           std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard lock(mutex_);
        if (loopEnded_ || !started_.load())
            return ReadResult::NotReading;
    }
    // Another synchronous caller reads already: it sends this call too (as a
    // queued task) and hands the reply over.
    if (!role_.takeForCaller())
        return ReadResult::NotReading;
    if (stopping_.load() || !open_.load()) {
        role_.release();
        return ReadResult::NotReading;
    }
    ReadResult result = ReadResult::GaveUp;
    {
        ReaderMark mark(readerThreadId_);
        try {
            // Calls queued before this one go first.
            runTasks();
            begin();
            result = readWhileHolding(doneFd, done, deadline);
        } catch (const sdbus::Error&) {
            // The loop thread meets the same failure on its next turn and
            // reports the dropped connection.
        }
    }
    role_.release();
    // The loop waits on what it saw before: what was sent here may wait for
    // the socket to take it, tasks may have added time-outs, and a wake-up
    // meant for the loop may have been taken here.
    wake();
    return result;
}

BusConnectionImpl::ReadResult BusConnectionImpl::readWhileHolding(int doneFd, const std::function<bool()>& done,
                                                                  std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        while (!stopping_.load() && connection_->processPendingRequest()) {
        }
        if (done())
            return ReadResult::Done;
        if (stopping_.load() || std::chrono::steady_clock::now() >= deadline)
            return ReadResult::GaveUp;
        auto pollData = connection_->getEventLoopPollData();
        pollfd fds[3] = {{pollData.fd, pollData.events, 0}, {wakeFd_, POLLIN, 0}, {doneFd, POLLIN, 0}};
        if (::poll(fds, 3, pollTimeout(pollData.getPollTimeout(), deadline)) < 0 && errno != EINTR)
            return ReadResult::GaveUp;
        if (fds[1].revents & POLLIN) {
            drainWake();
            runTasks();
        }
    }
}

}  // namespace detail

BusConnection::BusConnection(std::unique_ptr<detail::BusConnectionImpl> impl) : impl_(std::move(impl)) {}

BusConnection::~BusConnection() = default;

std::unique_ptr<BusConnection> BusConnection::open(const std::string& address, Error* error) {
    try {
        std::unique_ptr<sdbus::IConnection> connection =
            address.empty() ? sdbus::createSystemBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        return std::unique_ptr<BusConnection>(
            new BusConnection(std::make_unique<detail::BusConnectionImpl>(std::move(connection))));
    } catch (const sdbus::Error& e) {
        if (error)
            *error = IpcError::make(IpcError::Invalidated, "Cannot connect to the message bus: " + e.getMessage(),
                                    e.getName());
        return nullptr;
    }
}

const std::string& BusConnection::uniqueName() const { return impl_->uniqueName(); }
bool BusConnection::isOpen() const { return impl_->isOpen(); }
void BusConnection::start() { impl_->start(); }
void BusConnection::close() { impl_->close(); }
void BusConnection::setClosedHandler(std::function<void()> handler) { impl_->setClosedHandler(std::move(handler)); }
void BusConnection::runOnLoop(std::function<void()> task) { impl_->runOnLoop(std::move(task)); }
bool BusConnection::isLoopThread() const { return impl_->isLoopThread(); }
void BusConnection::wake() { impl_->wake(); }

}  // namespace platform::ipc

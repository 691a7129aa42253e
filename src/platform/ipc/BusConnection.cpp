#include "platform/ipc/BusConnection.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/BusConnectionImpl.h"

#include <sdbus-c++/Error.h>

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

void BusConnectionImpl::loop() {
    loopThreadId_.store(std::this_thread::get_id());
    bool dropped = false;
    while (!stopping_.load()) {
        try {
            runTasks();
            // Everything already received first; then wait for the socket, a
            // time-out, or a wake-up from another thread.
            while (!stopping_.load() && connection_->processPendingRequest()) {
            }
            if (stopping_.load())
                break;
            auto pollData = connection_->getEventLoopPollData();
            pollfd fds[2] = {{pollData.fd, pollData.events, 0}, {wakeFd_, POLLIN, 0}};
            int timeout = pollData.getPollTimeout();
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN)
                drainWake();
        } catch (const sdbus::Error&) {
            dropped = true;
            break;
        }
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

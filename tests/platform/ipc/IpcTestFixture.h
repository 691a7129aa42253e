#pragma once
// A private bus with an in-process echo service for the messaging tests.

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace ipc_testing {

// Counts events from any thread and lets a test wait, with a bound, for a number of them.
class Counter {
public:
    // Notified under the lock: a waiter that has seen the count may end its
    // test, and destroy the counter, as soon as the lock is free.
    void add(std::size_t n = 1) {
        std::lock_guard lock(mutex_);
        count_ += n;
        cv_.notify_all();
    }
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return count_ >= n; });
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t count_ = 0;
};

inline constexpr const char* kEchoService = "test.ipc.echo";
inline constexpr const char* kEchoPath = "/test/Echo";
inline constexpr const char* kEchoInterface = "test.Echo";

class IpcTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    // The in-process echo service: echo:, ping, hang, whoAmI, and the members the test adds.
    std::shared_ptr<platform::ipc::ExportedInterface> echoInterface() {
        using namespace platform;
        using namespace platform::ipc;
        auto iface = std::make_shared<ExportedInterface>(kEchoInterface);
        iface->on("echo:", In<Value>{}, Out<Value>{},
                  [](const CallContext&, Value value, Reply<Value> reply) { reply(std::move(value)); });
        iface->on("ping", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
        iface->on("whoAmI", In<>{}, Out<std::uint32_t>{},
                  [](const CallContext& caller, Reply<std::uint32_t> reply) { reply(caller.uid); });
        iface->on("hang", In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
            std::lock_guard lock(hangMutex);
            hanging.push_back(std::move(reply));
        });
        return iface;
    }

    void startEchoService(std::shared_ptr<platform::ipc::ExportedInterface> iface = nullptr,
                          platform::ipc::ServiceListener::Authorizer authorizer = nullptr) {
        platform::Error error;
        listener = platform::ipc::ServiceListener::make({kEchoService, kEchoPath, "", nullptr},
                                                        iface ? iface : echoInterface(), std::move(authorizer), &error);
        ASSERT_TRUE(listener) << error.description();
        listener->resume();
    }

    std::unique_ptr<platform::ipc::ServiceConnection> connect(const std::string& service = kEchoService) {
        auto connection = std::make_unique<platform::ipc::ServiceConnection>(
            platform::ipc::ServiceConnection::Options{service, kEchoPath, kEchoInterface, "", ::getuid()});
        return connection;
    }

    static platform::ipc::Call call(std::string member, platform::ipc::Arguments arguments,
                                    std::vector<platform::ipc::WireType> reply,
                                    platform::ipc::Timeout timeout = platform::ipc::kDefaultCallTimeout) {
        return platform::ipc::Call{std::move(member), std::move(arguments), std::move(reply), timeout};
    }

    void TearDown() override {
        {
            std::lock_guard lock(hangMutex);
            hanging.clear();
        }
        if (listener)
            listener->stop();
    }

    PrivateBus bus;
    std::unique_ptr<platform::ipc::ServiceListener> listener;
    std::mutex hangMutex;
    std::vector<platform::ipc::Reply<bool>> hanging;
};

}  // namespace ipc_testing

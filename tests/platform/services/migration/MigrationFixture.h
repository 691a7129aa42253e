#pragma once
// A machine with migration sources for the migration service's tests: a
// temporary root whose migration file offers one computer with two users,
// each with a real file tree, and a listener that keeps the events.

#include "support/TempRoot.h"

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/migration/MigrationServiceClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace migration_testing {

inline constexpr const char* kSource = "Ada's computer";
inline constexpr const char* kAdaPassword = "ada-source-pass-7";

// Asks the client and waits (at most 20 s) for its answer on the client's own
// queue.
template <typename T>
T await(std::function<void(std::function<void(T)>)> ask) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    ask([promise](T value) { promise->set_value(std::move(value)); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
}

struct EventLog : platform::migration::MigrationEventListener {
    void migrationEvent(const platform::Value& event) override;
    void migrationConnectionLost() override { ++lost; }
    std::vector<platform::Value> events();
    std::vector<platform::Value> eventsNamed(const std::string& name);
    int completed();

    std::mutex mutex;
    std::vector<platform::Value> received;
    std::atomic<int> lost{0};
};

class MigrationMachine {
public:
    MigrationMachine();
    // Writes the migration file (0600) with `hooks` and `capacity` (negative: none).
    void writeSources(const platform::Value& hooks = platform::Value(platform::Dictionary{}),
                      std::int64_t capacity = -1);
    // A file of the source's ada, with its bytes counted.
    void addFile(const std::string& user, const std::string& relative, const std::string& bytes);
    void addManyFiles(const std::string& user, int count);

    std::int64_t bytes = 0;
    std::int64_t files = 0;
    testing_support::TempRoot root;

    static platform::Value request(std::vector<std::string> users = {"ada"});
};

}  // namespace migration_testing

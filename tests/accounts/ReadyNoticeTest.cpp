// The first-boot run quits once the new user's own run says it is ready; a
// ready notice from anybody else must not make it quit.

#include "accounts/LocalUserAccountManager.h"

#include <gtest/gtest.h>

namespace {

using Sender = platform::ipc::DistributedNotificationCenter::Sender;

TEST(ReadyNotice, IsBelievedOnlyFromTheCreatedUsersRun) {
    struct Row {
        const char* name;
        Sender sender;
        bool sandbox;
        bool accepted;
    };
    constexpr std::uint32_t kCreated = 502;
    constexpr std::uint32_t kOwn = 248;
    const Row rows[] = {
        {"the created user", {kCreated, false}, false, true},
        {"another user", {503, false}, false, false},
        {"root", {0, false}, false, false},
        {"this run's own user", {kOwn, false}, false, false},
        {"a sender the bus could not name", {std::nullopt, false}, false, false},
        {"this centre's own echo", {kCreated, true}, false, false},
        {"the sandbox's user, in a sandbox", {kOwn, false}, true, true},
        {"this centre's echo, in a sandbox", {kOwn, true}, true, false},
        {"another user, in a sandbox", {503, false}, true, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LocalUserAccountManager::acceptsReadyNoticeFrom(row.sender, kCreated, row.sandbox, kOwn), row.accepted)
            << row.name;
}

}  // namespace

// The erase-all-content-and-settings stand-in records what it was asked,
// with the administrator's password hidden, and erases nothing.

#include "platform/devicesecurity/EraseAllContentManager.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <sstream>
#include <vector>

namespace platform::devicesecurity {
namespace {

using namespace std::chrono_literals;
using Manager = EraseAllContentManager;

// The options the setup program gives, with or without an administrator.
platform::ipc::SecretDictionary options(bool withAdministrator) {
    // Both variants share these two entries. With an administrator a user ID and password are
    // added, without one the factory flag, so each variant has a key the other lacks.
    platform::ipc::SecretDictionary options(Dictionary{
        {Manager::kInitiatedBySetupKey, Value(true)},
        {Manager::kSkippedTasksKey, Value::array({Manager::kCloudDataUploadCheckTask, Manager::kOtherUsersCheckTask})}});
    if (withAdministrator) {
        options.setValue(Manager::kUserIDKey, Value(248));
        // Stored as a secret and not as a plain value, which is why the log and the shown options
        // carry "****" in its place.
        options.setSecret(Manager::kPasswordKey, Secret("setup-pass-8812"));
    } else {
        options.setValue(Manager::kFactoryInitiatedKey, Value(true));
    }
    return options;
}

// Reads the log as one JSON object per line. A missing log gives an empty list, so the caller's
// size check fails instead of the read. A line that is not JSON throws.
std::vector<nlohmann::json> actions(const testing_support::TempRoot& root) {
    std::vector<nlohmann::json> lines;
    std::istringstream text(root.exists("/var/log/arvenel/actions.jsonl") ? root.read("/var/log/arvenel/actions.jsonl")
                                                                          : std::string());
    for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(EraseAllContentManagerTest, TheRequestIsRecordedWithThePasswordHiddenAndCompletesOnce) {
    struct Case {
        bool withAdministrator;
        const char* presentKey;
        const char* absentKey;
    };
    for (const Case& c : {Case{true, Manager::kUserIDKey, Manager::kFactoryInitiatedKey},
                          Case{false, Manager::kFactoryInitiatedKey, Manager::kPasswordKey}}) {
        SCOPED_TRACE(c.withAdministrator);
        // A new root for each case keeps the log to one line, which the size check below relies
        // on.
        testing_support::TempRoot root;
        Manager manager(options(c.withAdministrator));
        std::promise<std::pair<std::string, bool>> done;
        auto outcome = done.get_future();
        std::string status;
        int completions = 0;
        manager.deauthorizeEverything([&](const std::string& s) { status = s; },
                                      [&](bool completed) {
                                          ++completions;
                                          // The status is copied at the moment of completion. Had
                                          // the completion come first, the pair would hold an
                                          // empty string and not "Recorded". The count is raised
                                          // before the promise is set, so the test thread sees it
                                          // once the future is ready.
                                          done.set_value({status, completed});
                                      });
        // Fatal on purpose: without a completion, the get() below would block for ever.
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
        const auto [progress, completed] = outcome.get();
        EXPECT_EQ(progress, "Recorded") << "the progress comes before the completion";
        EXPECT_TRUE(completed);
        EXPECT_EQ(completions, 1);

        auto lines = actions(root);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["action"], Manager::kAction);
        EXPECT_EQ(lines[0][Manager::kInitiatedBySetupKey], true);
        EXPECT_EQ(lines[0][Manager::kSkippedTasksKey],
                  nlohmann::json::array({Manager::kCloudDataUploadCheckTask, Manager::kOtherUsersCheckTask}));
        EXPECT_TRUE(lines[0].contains(c.presentKey));
        EXPECT_FALSE(lines[0].contains(c.absentKey));
        if (c.withAdministrator) {
            EXPECT_EQ(lines[0][Manager::kPasswordKey], "****");
            EXPECT_EQ(lines[0][Manager::kUserIDKey], 248);
        }
        // Searching the raw text finds the password under any key, not just its own.
        EXPECT_EQ(root.read("/var/log/arvenel/actions.jsonl").find("setup-pass-8812"), std::string::npos);
        // The manager keeps the password itself for the erase, and shows it hidden.
        EXPECT_EQ(manager.shownOptions().count(Manager::kPasswordKey), c.withAdministrator ? 1u : 0u);
    }
}

}  // namespace
}  // namespace platform::devicesecurity

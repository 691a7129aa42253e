/*
 * Checks that the watcher reports a shutdown or restart only from complete lines added to the
 * actions file after it was constructed. Most tests append to the file and call poll() on the same
 * thread; the last blocks in waitForShutdownOrRestart() on another thread while the file grows.
 */
#include "bin/arvenel/MachineDownWatcher.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr const char* kActions = "/var/log/arvenel/actions.jsonl";

class MachineDownWatcherTest : public ::testing::Test {
protected:
    // Adds no newline, so a test can leave a line half written. The stream is a temporary that
    // closes at the end of the statement, so the text is in the file before the next poll.
    void append(const std::string& text) {
        std::filesystem::create_directories((root / kActions).parent_path());
        std::ofstream(root / kActions, std::ios::app) << text;
    }

    testing_support::TempRoot root;
};

TEST_F(MachineDownWatcherTest, OnlyAShutdownOrRestartMeansTheMachineGoesDown) {
    struct Case {
        const char* line;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {R"({"action": "shutdown", "time": "2026-01-01T00:00:00Z"})", "shutdown"},
        {R"({"action": "restart"})", "restart"},
        {R"({"action": "lockScreen", "uid": 501})", std::nullopt},
        {R"({"action": "switchUser"})", std::nullopt},
        {R"({"action": 3})", std::nullopt},
        {R"({"shutdown": true})", std::nullopt},
        {R"(["shutdown"])", std::nullopt},
        {"not json at all", std::nullopt},
        {"", std::nullopt},
    };
    root.write(kActions, "");
    for (const auto& c : cases) {
        // The file keeps growing from row to row; a new watcher starts at its current end, so the
        // "shutdown" of the first row cannot answer for a later one.
        MachineDownWatcher watcher(root / kActions);
        append(std::string(c.line) + "\n");
        EXPECT_EQ(watcher.poll(), c.answer) << c.line;
    }
}

TEST_F(MachineDownWatcherTest, WhatWasRecordedBeforeTheRunStartedDoesNotCount) {
    root.write(kActions, "{\"action\": \"shutdown\"}\n{\"action\": \"restart\"}\n");
    MachineDownWatcher watcher(root / kActions);
    EXPECT_EQ(watcher.poll(), std::nullopt);
    append("{\"action\": \"lockScreen\"}\n");
    EXPECT_EQ(watcher.poll(), std::nullopt);
    append("{\"action\": \"restart\"}\n");
    EXPECT_EQ(watcher.poll(), "restart");
}

TEST_F(MachineDownWatcherTest, AHalfWrittenLineIsReadOnceComplete) {
    MachineDownWatcher watcher(root / kActions);  // no file yet
    EXPECT_EQ(watcher.poll(), std::nullopt);
    append(R"({"action": "shut)");
    EXPECT_EQ(watcher.poll(), std::nullopt);
    append("down\"}\n");
    EXPECT_EQ(watcher.poll(), "shutdown");
}

TEST_F(MachineDownWatcherTest, AReplacedFileIsReadFromItsStart) {
    // The first content is 201 bytes and its replacement 23, so a position kept from the old file
    // would lie past the new end.
    root.write(kActions, std::string(200, ' ') + "\n");
    MachineDownWatcher watcher(root / kActions);
    root.write(kActions, "{\"action\": \"shutdown\"}\n");  // shorter than before
    EXPECT_EQ(watcher.poll(), "shutdown");
}

TEST_F(MachineDownWatcherTest, TheWaitEndsWhenTheDaemonRecordsTheShutdown) {
    root.write(kActions, "{\"action\": \"shutdown\"}\n");
    MachineDownWatcher watcher(root / kActions);
    auto waiting = std::async(std::launch::async, [&watcher] { return watcher.waitForShutdownOrRestart(); });
    // The shutdown already in the file must not end the wait, so the call is still blocked after
    // 50 ms.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    // Both lines arrive in one append: the wait has to pass over lockScreen and go on to the
    // shutdown behind it.
    std::thread daemon([this] { append("{\"action\": \"lockScreen\"}\n{\"action\": \"shutdown\"}\n"); });
    daemon.join();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), "shutdown");
}

}  // namespace

/*
 * Writes through Logger and writeLegacy and checks where the lines arrive: in Capture objects, in
 * the log file or on standard error. Structured entries and legacy lines are kept in separate
 * lists, and the log file takes only the structured ones. A living Capture keeps lines away from
 * standard error, so the test of the terminal output makes none.
 */
#include "platform/log/Log.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using platform::log::Capture;
using platform::log::Level;
using platform::log::Logger;

// A file that cannot be opened gives an empty list, which the callers' line count then catches.
std::vector<std::string> fileLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Takes the presence of the journal's socket as the sign that a journal receives the lines.
bool journalRuns() {
    struct stat st {};
    return ::stat("/run/systemd/journal/socket", &st) == 0;
}

TEST(LogTest, CaptureSeesEveryStructuredEntryWithItsFields) {
    Capture capture;
    Logger logger("corvane.test", "Unit");
    // The order of this list fixes the expected order of the entries: index 3 below is Error.
    for (Level level : {Level::Debug, Level::Info, Level::Default, Level::Error, Level::Fault}) {
        EXPECT_TRUE(logger.accepts(level));
        logger.write(level, std::string("at ") + std::string(platform::log::levelName(level)));
    }
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3].subsystem, "corvane.test");
    EXPECT_EQ(entries[3].category, "Unit");
    EXPECT_EQ(entries[3].level, Level::Error);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"at debug", "at info", "at default", "at error", "at fault"}));
    EXPECT_TRUE(capture.contains("at fault"));
    EXPECT_FALSE(capture.contains("at"));  // whole texts only
    EXPECT_TRUE(capture.legacyEntries().empty());
}

TEST(LogTest, LegacyEntriesKeepTheirPriority) {
    Capture capture;
    // The priority must come back unchanged with its text, in the order of writing.
    platform::log::writeLegacy(119, "debug copy");
    platform::log::writeLegacy(115, "ordinary copy");
    auto legacy = capture.legacyEntries();
    ASSERT_EQ(legacy.size(), 2u);
    EXPECT_EQ(legacy[0].priority, 119);
    EXPECT_EQ(legacy[0].text, "debug copy");
    EXPECT_EQ(legacy[1].priority, 115);
    EXPECT_TRUE(capture.entries().empty()) << "legacy lines are not structured entries";
    capture.clear();
    EXPECT_TRUE(capture.legacyEntries().empty());
}

TEST(LogTest, NestedCapturesEachSeeEntriesWrittenWhileTheyLive) {
    Logger logger("corvane.test", "Unit");
    Capture outer;
    logger.write(Level::Default, "one");
    {
        // The inner capture lives only in this block, so it sees "two" alone. It does not take the
        // entry away from the outer one, which ends with all three.
        Capture inner;
        logger.write(Level::Default, "two");
        EXPECT_EQ(inner.texts(), (std::vector<std::string>{"two"}));
    }
    logger.write(Level::Default, "three");
    EXPECT_EQ(outer.texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(LogTest, ConcurrentWritersLoseNothing) {
    Capture capture;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            Logger logger("corvane.test", "Thread" + std::to_string(t));
            for (int i = 0; i < kLines; ++i) {
                logger.write(Level::Default, std::to_string(i));
                // This holds for i = 0, 10, ... 190, so each thread writes 20 legacy lines beside
                // its 200 entries.
                if (i % 10 == 0) platform::log::writeLegacy(115, std::to_string(i));
            }
        });
    }
    // All writers must have finished before the counts are read: 4 * 200 = 800 entries and 800 /
    // 10 = 80 legacy lines.
    for (auto& th : threads) th.join();
    EXPECT_EQ(capture.entries().size(), static_cast<std::size_t>(kThreads * kLines));
    EXPECT_EQ(capture.legacyEntries().size(), static_cast<std::size_t>(kThreads * kLines / 10));
}

TEST(LogTest, LogFileGetsOneLinePerStructuredEntry) {
    testing_support::TempRoot root;
    auto path = root / "/var/log/arvenel/arvenel.log";
    std::filesystem::create_directories(path.parent_path());
    Capture capture;  // keeps the terminal quiet; the file is written all the same

    platform::log::setLogFile(path.string());
    Logger logger("corvane.pelwick", "PelwickX");
    logger.write(Level::Default, "Showing pane");
    logger.write(Level::Fault, "Broken");
    platform::log::writeLegacy(115, "legacy only");
    // An empty path closes the file, so the next entry must not reach it.
    platform::log::setLogFile("");
    logger.write(Level::Default, "after the file was closed");

    auto lines = fileLines(path);
    // Four writes leave two lines: the legacy one and the one after closing are absent.
    ASSERT_EQ(lines.size(), 2u);
    const std::string pid = "[" + std::to_string(::getpid()) + "] ";
    EXPECT_NE(lines[0].find(pid + "corvane.pelwick PelwickX default Showing pane"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(pid + "corvane.pelwick PelwickX fault Broken"), std::string::npos) << lines[1];
    // The cast is needed because isdigit is undefined for negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[0].front()))) << "starts with the time: " << lines[0];
}

TEST(LogTest, WithoutCaptureOrJournalLinesGoToStandardError) {
    // With a journal present the lines would not reach standard error, and the expectations below
    // could not hold.
    if (journalRuns()) GTEST_SKIP() << "a journal runs here; lines go there";
    testing::internal::CaptureStderr();
    Logger("corvane.test", "Unit").write(Level::Error, "to the terminal");
    platform::log::writeLegacy(119, "legacy to the terminal");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[corvane.test:Unit] error: to the terminal\n"), std::string::npos) << err;
    EXPECT_NE(err.find("<119> legacy to the terminal\n"), std::string::npos) << err;
}

TEST(LogTest, WhileCapturingNothingReachesStandardError) {
    Capture capture;
    // Redirects standard error into a buffer, so an empty buffer shows that neither kind of line
    // was printed.
    testing::internal::CaptureStderr();
    Logger("corvane.test", "Unit").write(Level::Default, "quiet");
    platform::log::writeLegacy(115, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

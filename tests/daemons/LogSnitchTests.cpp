// On internal builds, 2 seconds after a service connection failed, the
// crashed thread of a crash report written within a minute is copied to the
// log, followed by the request to report it.

#include "support/TempRoot.h"

#include "daemons/HXAnalyticEvent.h"
#include "daemons/LogSnitch.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

using platform::Date;
using platform::log::Capture;

namespace {

// Starts the names of the report files that should be found, and heads the logged backtrace.
constexpr const char* kProcess = "hxsystemadmininstration";

// Holds two crashed threads, so one text serves both choices: Thread 3 when no text is asked for,
// Thread 4 when its writeMarker frame is. A blank line ends each thread's block.
const char* const kReport =
    "Process: hxsystemadmininstration [77]\n"
    "\n"
    "Thread 0:\n"
    "0   libsystem  0x1 wait\n"
    "\n"
    "Thread 3 Crashed:: Dispatch queue: corvane.users\n"
    "0   hxsystemadmininstration  0x1000 createUser\n"
    "1   hxsystemadmininstration  0x2000 main\n"
    "\n"
    "Thread 4 Crashed:\n"
    "0   hxsystemadmininstration  0x3000 writeMarker\n"
    "\n";

// The search is scheduled work on the main run loop, so nothing is logged until a test runs that
// loop. Each test gets its own fixture object, and with it a new root and a new clock.
class LogSnitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Work other tests left on the main queue (connection-loss logging)
        // runs now, on a customer build, not in the middle of this test.
        platform::RunLoop::main().runUntilIdle();
        // Installed after the drain above, so leftover work does not run on this test's clock.
        platform::Clock::install(clock);
        // Makes this an internal build; the customer test overwrites the same file.
        root.write("/etc/arvenel/build.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>InternalContent</key><true/></dict></plist>\n");
    }
    // Keeps this test's manual clock from staying installed for later tests in the process.
    void TearDown() override { platform::Clock::install(nullptr); }

    std::filesystem::path report(const std::string& folder, const std::string& name, const std::string& text) {
        return root.write(folder + "/" + name, text);
    }
    // Runs the scheduled search: two seconds of the manual clock.
    void runSearch() { platform::RunLoop::main().runFor(std::chrono::milliseconds(2100)); }
    static Date offset(Date date, double seconds) { return Date::fromUnixSeconds(date.unixSeconds() + seconds); }

    // Counts messages, not occurrences: a message that holds the part twice counts once.
    std::size_t count(Capture& capture, const std::string& part) {
        auto texts = capture.texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }

    testing_support::TempRoot root;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

TEST_F(LogSnitchTest, ARecentReportsCrashedThreadIsLoggedAfterTwoSeconds) {
    auto path = report("/var/log/crash-reports", std::string(kProcess) + "_2026-12-14.crash", kReport);
    // The file's own time serves as the failure time, so the two are zero seconds apart.
    Date created = *LogSnitch::creationDate(path);
    Capture capture;
    LogSnitch::snitchProcess(kProcess, created);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(1900));
    EXPECT_EQ(count(capture, "backtrace"), 0u) << "searched before 2 seconds";
    // 1900 ms and 200 ms make 2100 ms, just past the delay.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(count(capture, std::string(kProcess) + " backtrace: Thread 3 Crashed:: Dispatch queue: corvane.users\n"
                                                   "0   hxsystemadmininstration  0x1000 createUser\n"
                                                   "1   hxsystemadmininstration  0x2000 main\n"),
              1u);
    // Thread 4 crashed too, but without a text to look for only the first crashed thread is
    // logged.
    EXPECT_EQ(count(capture, "backtrace"), 1u);
    EXPECT_EQ(count(capture, "Please report this problem against Arvenel"), 1u);
    EXPECT_EQ(count(capture, path.string()), 1u);
}

TEST_F(LogSnitchTest, OnlyReportsWithinAMinuteOfTheFailureCount) {
    auto path = report("/var/log/crash-reports", std::string(kProcess) + "_a.crash", kReport);
    Date created = *LogSnitch::creationDate(path);
    struct Case {
        double failureAfterCreation;
        bool used;
    };
    // Seconds from the report to the failure: -1 is a report written one second after the failure.
    // The limit itself counts, so 60 is used and 61 is not.
    for (Case c : {Case{61, false}, Case{-61, false}, Case{-1, true}, Case{60, true}}) {
        // A new capture for each case, so a message from an earlier case is not counted again.
        Capture capture;
        LogSnitch::snitchProcess(kProcess, offset(created, c.failureAfterCreation));
        runSearch();
        EXPECT_EQ(count(capture, "Please report"), c.used ? 1u : 0u) << c.failureAfterCreation;
    }
}

TEST_F(LogSnitchTest, TheLaterOfTwoReportsIsReadAndOtherProcessesAreIgnored) {
    auto old = report("/var/log/crash-reports", std::string(kProcess) + "_old.crash", kReport);
    report("/var/log/crash-reports", "hxsusertrampoline_x.crash", kReport);
    // File times can be coarse: make the second report until its time is later.
    std::filesystem::path later;
    // Each try removes the file and makes it anew to get a new creation time; the count bounds the
    // loop if the times never differ.
    for (int i = 0; i < 100000; ++i) {
        later = report("/home/ada/Library/Logs/DiagnosticReports", std::string(kProcess) + "_new.crash",
                       "Thread 9 Crashed:\n0 later\n\n");
        if (*LogSnitch::creationDate(later) > *LogSnitch::creationDate(old))
            break;
        std::filesystem::remove(later);
    }
    Capture capture;
    // The home directory is passed because the later report lies in that user's own folder, not in
    // /var/log. No text is asked for.
    LogSnitch::snitchProcess(kProcess, *LogSnitch::creationDate(later), std::nullopt, std::filesystem::path("/home/ada"));
    runSearch();
    EXPECT_EQ(count(capture, "backtrace: Thread 9 Crashed:\n0 later\n"), 1u);
    EXPECT_EQ(count(capture, later.string()), 1u);
}

TEST_F(LogSnitchTest, TheTextPicksTheCrashedThreadAndAReportWithoutOneStillGetsTheRequest) {
    auto path = report("/var/log/crash-reports", std::string(kProcess) + "_a.crash", kReport);
    Capture capture;
    // Capitals on purpose: the text must match writeMarker whatever the case of its letters, which
    // selects Thread 4 over Thread 3.
    LogSnitch::snitchProcess(kProcess, *LogSnitch::creationDate(path), std::string("WRITEMARKER"));
    runSearch();
    EXPECT_EQ(count(capture, "backtrace: Thread 4 Crashed:"), 1u);
    EXPECT_EQ(count(capture, "backtrace"), 1u);

    std::filesystem::remove(path);  // file times may be too coarse to order two reports made together
    auto plain = report("/var/log/crash-reports", std::string(kProcess) + "_b.crash", "no threads here\n");
    Capture second;
    LogSnitch::snitchProcess(kProcess, *LogSnitch::creationDate(plain));
    runSearch();
    // Without a crashed thread there is no backtrace, yet the report's path must still be logged.
    EXPECT_EQ(count(second, "backtrace"), 0u);
    EXPECT_EQ(count(second, plain.string()), 1u);
}

TEST_F(LogSnitchTest, CustomerBuildsNeitherReadNorLog) {
    // An empty dictionary: without the InternalContent key the build counts as a customer build.
    root.write("/etc/arvenel/build.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n");
    auto path = report("/var/log/crash-reports", std::string(kProcess) + "_a.crash", kReport);
    Capture capture;
    LogSnitch::snitchProcess(kProcess, *LogSnitch::creationDate(path));
    runSearch();
    // Stricter than looking for a backtrace: no message of any kind may appear.
    EXPECT_TRUE(capture.texts().empty());
}

TEST(HXAnalyticEvent, DescribesNameAndPayload) {
    auto event = HXAnalyticEvent::eventWithName("corvane.arvenel.Kivora.test", platform::Value::dictionary({{"a", 1}}));
    EXPECT_EQ(event.name(), "corvane.arvenel.Kivora.test");
    // The payload's part comes from Value itself, so only the joining by one space is fixed here.
    EXPECT_EQ(event.description(), "corvane.arvenel.Kivora.test " + platform::Value::dictionary({{"a", 1}}).description());
}

}  // namespace

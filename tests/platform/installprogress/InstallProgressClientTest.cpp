/*
 * Checks that an install progress window is recorded in a property list file and, where an
 * application runs, listed by its window server. The fixture's helpers read both ends: the names
 * of the windows on screen and the keys in the file. The state is written at once on the calling
 * thread, while the window list changes on the main thread, so a call from elsewhere shows there
 * only after the run loop has run. Since the state lives in the file, a second client can take the
 * window down, and a window recorded earlier can be listed at start.
 */
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace platform::installprogress {
namespace {

class InstallProgressTest : public ::testing::Test {
protected:
    // Keeps the window server's order, which the tests rely on when they compare whole lists.
    std::vector<std::string> ownerNames() {
        std::vector<std::string> names;
        for (const auto& window : driver_.app().windowServer().onScreenWindows()) names.push_back(window.ownerName);
        return names;
    }
    // A file that is missing or holds something other than a dictionary reads as an empty
    // dictionary, so a check then fails on the missing key and does not crash.
    Dictionary state() const {
        auto value = fs::readPropertyListFile(InstallProgressClient::statePath());
        return value && value->isDictionary() ? *value->dictionaryValue() : Dictionary{};
    }
    // Reads the file afresh on each call, so it sees what was last written. A missing key gives a
    // default Value, which differs from a recorded false or 0.
    Value stateValue(const char* key) const {
        Dictionary all = state();
        auto it = all.find(key);
        return it == all.end() ? Value() : it->second;
    }

    // Members are built in this order and destroyed in reverse, so the temporary root is in place
    // before the application starts and goes away after it.
    testing_support::TempRoot root_;
    ui::UITestDriver driver_;
};

TEST_F(InstallProgressTest, WindowIsListedWhileShownAndOtherWindowsStay) {
    // A window of another program, there to show that adding and removing the progress window
    // leaves the rest of the list alone.
    driver_.app().windowServer().setOnScreenWindows({{7, 4242, "Notes"}});
    InstallProgressClient client("Arvenel");
    client.showProgressWindow();
    client.setProgress(0, false);

    EXPECT_EQ(ownerNames(), (std::vector<std::string>{"Install Progress", "Notes"}));
    EXPECT_TRUE(InstallProgressClient::windowShown());
    EXPECT_EQ(stateValue("Phase"), Value("Arvenel"));
    EXPECT_EQ(stateValue("Progress"), Value(0.0));
    EXPECT_EQ(stateValue("Animated"), Value(false));

    client.showProgressWindow();
    EXPECT_EQ(ownerNames().size(), 2u) << "showing twice lists one window";

    client.abortProgressUI();
    EXPECT_EQ(ownerNames(), std::vector<std::string>{"Notes"});
    EXPECT_FALSE(InstallProgressClient::windowShown());
}

TEST_F(InstallProgressTest, AnotherClientTakesDownTheSharedWindow) {
    InstallProgressClient installer("Arvenel");
    installer.showProgressWindow();

    // Never shows a window itself. It can still change and remove the one that is up, because the
    // two clients share the recorded state.
    InstallProgressClient remover("Arvenel");
    remover.setProgress(100, false);
    remover.reportDone();
    remover.abortProgressUI();

    EXPECT_TRUE(ownerNames().empty());
    // Taking the window down clears only WindowShown; the last progress and the Done mark stay in
    // the file.
    EXPECT_EQ(stateValue("Progress"), Value(100.0));
    EXPECT_EQ(stateValue("Done"), Value(true));
    EXPECT_EQ(stateValue("WindowShown"), Value(false));
}

TEST_F(InstallProgressTest, ProgressIsClampedToAPercentage) {
    struct Case {
        double given;
        double recorded;
    };
    // Values inside 0 to 100 pass unchanged and others go to the nearer end: -5 gives 0, 150 and
    // infinity give 100. NaN has no nearer end and is recorded as 0.
    const Case cases[] = {{42.5, 42.5}, {-5, 0}, {150, 100}, {std::numeric_limits<double>::quiet_NaN(), 0},
                          {std::numeric_limits<double>::infinity(), 100}};
    InstallProgressClient client("Arvenel");
    for (const Case& c : cases) {
        client.setProgress(c.given, true);
        EXPECT_EQ(stateValue("Progress"), Value(c.recorded)) << c.given;
    }
}

TEST_F(InstallProgressTest, ACallFromAnotherThreadReachesTheListOnTheMainThread) {
    // Joined at once, so the call has returned before the checks. The client is already destroyed
    // by then, so the work left for the main thread cannot depend on it.
    std::thread([] { InstallProgressClient("Arvenel").showProgressWindow(); }).join();
    EXPECT_TRUE(InstallProgressClient::windowShown()) << "the state is recorded at once";
    EXPECT_TRUE(ownerNames().empty()) << "the toolkit is not touched off the main thread";

    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ownerNames(), std::vector<std::string>{"Install Progress"});
}

TEST_F(InstallProgressTest, AWindowLeftUpByTheInstallerIsPublishedAtStart) {
    // Stands for a state file written by an earlier process; no client in this test has shown a
    // window.
    root_.write("/var/lib/arvenel/services/installprogress.plist",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                "<key>WindowShown</key><true/><key>Phase</key><string>Installer</string></dict></plist>");
    InstallProgressClient::publishRecordedWindow();
    ASSERT_EQ(ownerNames(), std::vector<std::string>{"Install Progress"});
    const auto window = driver_.app().windowServer().onScreenWindows().front();
    EXPECT_EQ(window.number, InstallProgressClient::kWindowNumber);
    EXPECT_EQ(window.ownerPID, InstallProgressClient::kOwnerPID);
}

TEST(InstallProgressWithoutApplication, StateIsStillRecorded) {
    testing_support::TempRoot root;
    // The case makes sense only with no application in the process, so it uses a plain TEST
    // without the fixture's driver, and stops here if one is still around.
    ASSERT_EQ(ui::Application::current(), nullptr);
    InstallProgressClient client("Arvenel");
    client.showProgressWindow();
    EXPECT_TRUE(InstallProgressClient::windowShown());
}

}  // namespace
}  // namespace platform::installprogress

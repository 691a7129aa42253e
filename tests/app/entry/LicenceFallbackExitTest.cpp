// A licence-fallback run (secondary type 8) exists to show the licence. When
// device management skips the licence pane, the run has the daemon remove the
// terms-required marker and then quits on the main queue, whatever the
// daemon answered; the windows come up first.

#include "LaunchTestSupport.h"

#include "app/system/FrankenDrummetManager.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"

namespace {

class SkipKeys : public MDMSkipKeyManagerProtocol {
public:
    explicit SkipKeys(bool skipsTerms) : skipsTerms_(skipsTerms) {}
    bool paneSkippingIsRequired() const override { return skipsTerms_; }
    bool shouldSkipPane(PelwickSkipKey key) const override { return skipsTerms_ && key == PelwickSkipKey::TOS; }

private:
    bool skipsTerms_;
};

class LicenceFallbackExitTest : public LaunchTest {
protected:
    void launchWith(std::uint64_t secondaryType, bool skipsTerms, bool daemonAnswer) {
        asSetupUser(0, secondaryType);
        fake->daemon->answer = daemonAnswer;
        // A machine already set up: ending the run shuts nothing down.
        root.write("/.resolve/33/var/db/.CorvaneSetupDone", "");
        auto platform = launchPlatform();
        platform.factories.mdmSkipKeyManager = [skipsTerms] { return std::make_shared<SkipKeys>(skipsTerms); };
        driver.app().setTerminationHandler([this] { ended = true; });
        launch(std::move(platform));
        ASSERT_NE(delegate, nullptr);
    }

    bool ended = false;
};

// The daemon's answer to the removal, success or failure, makes no difference.
class LicenceFallbackSkippedTest : public LicenceFallbackExitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LicenceFallbackSkippedTest, ASkippedLicencePaneRemovesTheMarkerAndQuitsWhateverTheAnswer) {
    const bool answer = GetParam();
    launchWith(8, true, answer);
    EXPECT_EQ(fake->daemon->calls.count("removeTOSRequiredCookie"), 1u);
    EXPECT_TRUE(logged("Licence pane skipped by device management, removing the TOS required cookie and quitting"));
    EXPECT_TRUE(logged(std::string("Removed TOS required cookie with success: ") + (answer ? "1" : "0")));
    // The windows came up; the quit waits for the main queue.
    EXPECT_NE(delegate->windowController(), nullptr);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return ended; }));
    EXPECT_TRUE(delegate->pelwickManager()->okToQuit());
}

INSTANTIATE_TEST_SUITE_P(DaemonAnswers, LicenceFallbackSkippedTest, ::testing::Bool());

TEST_F(LicenceFallbackExitTest, OtherwiseTheRunGoesOn) {
    struct Case {
        const char* what;
        std::uint64_t secondaryType;
        bool skipsTerms;
    };
    const Case cases[] = {
        {"licence fallback, licence pane shown", 8, false},
        {"another run with the licence pane skipped", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (delegate) startOver();
        ended = false;
        launchWith(c.secondaryType, c.skipsTerms, true);
        driver.runUntilIdle();
        EXPECT_FALSE(fake->daemon->calls.contains("removeTOSRequiredCookie"));
        EXPECT_FALSE(logged("Licence pane skipped by device management, removing the TOS required cookie and quitting"));
        EXPECT_FALSE(ended);
    }
}

}  // namespace

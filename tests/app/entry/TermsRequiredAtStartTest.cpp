// At start-up the delegate asks, off the main thread, whether a first-boot
// setup over existing accounts is allowed (internal builds only), and then
// has the daemon require the licence again. The initialiser waits for
// neither the question nor the daemon.

#include "DelegateTestSupport.h"

#include "platform/foundation/PropertyList.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

class TermsRequiredAtStartTest : public DelegateTest {
protected:
    void allowPelwickReset(bool allowed) {
        root.write("/var/lib/arvenel/preferences/host/corvane.loginwindow.plist",
                   platform::plist::serialize(
                       platform::Value::dictionary({{"AllowPelwickWithExistingAccounts", allowed}})));
    }
    // The setup user's first boot, with its security check passing.
    void asFirstBoot() {
        fake->uid = 248;
        fake->daemon->drummetUser = {true, 0, 0, {}, 501};
        fake->provisioned = 1;
        fake->initialized = 1;
    }
};

TEST_F(TermsRequiredAtStartTest, AnAllowedResetRequiresTheTermsWithoutHoldingUpTheStart) {
    makeInternalBuild();
    allowPelwickReset(true);
    asFirstBoot();
    fake->daemon->holdReplies(true);

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr) << "the initialiser returned with the daemon's answer still outstanding";
    ASSERT_TRUE(fake->daemon->calls.waitFor("setTOSRequiredCookie"));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged("Internal build, allowing pelwick reset: 1"); }));
    EXPECT_FALSE(logged("Set TOS required cookie with success: 1"));

    fake->daemon->releaseReplies();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged("Set TOS required cookie with success: 1"); }));
    EXPECT_EQ(fake->daemon->calls.count("setTOSRequiredCookie"), 1u);
}

TEST_F(TermsRequiredAtStartTest, WithoutAnAllowedResetTheTermsAreLeftAlone) {
    makeInternalBuild();
    allowPelwickReset(false);
    asFirstBoot();
    ASSERT_NE(makeDelegate(), nullptr);
    // The answer is logged on the queue just before it is acted on.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged("Internal build, allowing pelwick reset: 0"); }));
    EXPECT_FALSE(fake->daemon->calls.contains("setTOSRequiredCookie"));
}

}  // namespace

// Who is offered the tour of new features, and the version test it rests on.

#include "flow/eligibility/HXNewFeaturesUpsell.h"

#include "flow/neighbours/HXNullSkipKeyManager.h"
#include "flow/state/HXPerUserState.h"
#include "support/LogChecks.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Answers yes for one pane only, so the case using it shows that the upsell is governed by the
// OSShowcase key.
class SkipsShowcase final : public MDMSkipKeyManagerProtocol {
public:
    bool paneSkippingIsRequired() const override { return true; }
    bool shouldSkipPane(PelwickSkipKey key) const override { return key == PelwickSkipKey::OSShowcase; }
};

TEST(NewFeaturesUpsell, TheTourIsForUpgradedUsersWhoHaveNotSeenIt) {
    struct Case {
        const char* name;
        std::optional<std::string> previous;
        std::optional<std::string> initial;
        std::optional<std::string> lastSeen;
        bool skipped;
        bool expected;
        const char* line;  // the logged decision, or nothing
    };
    const char* kShow = "User has never seen welcome upsell, showing it.";
    // A version before 16.0 at first set-up leads to an offer, and 16.0 itself already does not.
    // The initial version may be unknown, or later than the previous one (15.7.3 against 15.7),
    // but a missing previous version or "0.0" marks a new account.
    const Case cases[] = {
        {"first set up on 15.7", "15.7", "15.7", std::nullopt, false, true, kShow},
        {"no initial version", "15.7", std::nullopt, std::nullopt, false, true, kShow},
        {"first set up on 15.7.3", "15.7", "15.7.3", std::nullopt, false, true, kShow},
        {"new account", std::nullopt, "15.7", std::nullopt, false, false,
         "Skipping new features upsell for new user account"},
        {"new account (0.0)", "0.0", "15.7", std::nullopt, false, false,
         "Skipping new features upsell for new user account"},
        {"skipped by management", "15.7", "15.7", std::nullopt, true, false, "Skipping new features upsell for MDM"},
        {"first set up on 16.0", "16.0", "16.0", std::nullopt, false, false, nullptr},
        {"first set up on 17.1", "17.1", "17.1", std::nullopt, false, false, nullptr},
        {"already seen", "15.7", "15.7", "16.1", false, false, nullptr},
    };
    const SkipsShowcase skips;
    const HXNullSkipKeyManager none;
    for (const Case& c : cases) {
        // Capture and record are made anew for each case, so no line or version carries over into
        // the next.
        platform::log::Capture log;
        HXPerUserState state;
        state.setPreviousSystemVersion(c.previous, std::nullopt);
        state.setInitialSetupProductVersion(c.initial);
        state.setLastSeenNewFeaturesProductVersion(c.lastSeen);
        // Both arms of the conditional need one type, and pointers to two sibling classes have
        // none in common; casting the first to the base lets the second convert.
        const MDMSkipKeyManagerProtocol* manager = c.skipped ? static_cast<const MDMSkipKeyManagerProtocol*>(&skips) : &none;
        EXPECT_EQ(HXTargetUserGetsNewFeaturesUpsell(state, manager), c.expected) << c.name;
        // With no line given the log has to be empty: these refusals are silent.
        if (c.line)
            EXPECT_TRUE(testing_support::logged(log, c.line)) << c.name;
        else
            EXPECT_TRUE(log.texts().empty()) << c.name;
    }
    // This user matches the first row, so the yes hinges on the null manager being accepted.
    HXPerUserState upgraded;
    upgraded.setPreviousSystemVersion("15.7", std::nullopt);
    upgraded.setInitialSetupProductVersion("15.7");
    EXPECT_TRUE(HXTargetUserGetsNewFeaturesUpsell(upgraded, nullptr)) << "no skip-key manager skips nothing";
}

}  // namespace

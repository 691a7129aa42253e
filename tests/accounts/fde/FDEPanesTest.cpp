// The two disk-encryption panes in the real setup window over fake
// neighbours: the offer, Turn On, then the recovery key; the choices, the
// user name and password reach the cloud-account state, and the key shows on
// the pane but in no log line.

#include "accounts/fde/CirrantEnableFDEUpsellViewController.h"
#include "accounts/fde/CirrantEnableFDEWriteDownRecoveryKeyViewController.h"
#include "accounts/fde/CirrantFDEFlowItem.h"
#include "accounts/fde/FDERecoveryKeyFlowItem.h"
#include "accounts/prompt/HXPromptForLocalSecret.h"
#include "FDETestMachine.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/Layer.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PaneHarness;
using Enable = CirrantEnableFDEUpsellViewController;
using Key = CirrantEnableFDEWriteDownRecoveryKeyViewController;

// Takes both panes through the setup window by pressing their buttons, then checks the controls,
// the shared cloud-account object and the captured log. The constructor prepares the machine,
// strings, feature flag and user answers; start() registers the two items and waits for the offer,
// so a test must change the fakes before calling it. The last test needs no window and checks only
// how a key is split and formatted.
class FDEPanes : public ::testing::Test {
protected:
    // The harness is a member, so it already exists when this body runs and its root can be
    // filled. The process-wide offer, cached password and per-user state are cleared first, since
    // an earlier test may have left them set.
    FDEPanes() {
        HXResetDiskEncryptionOfferForTesting();
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        HXPerUserState::currentPerUserState().setPreviousSystemVersion("14.6", std::nullopt);
        fde_testing::installMachine(harness.root);
        // Puts the source tree's string table into the harness root, so the panes can be checked
        // against its wording. Without overwrite_existing, copy_file would throw if a copy were
        // already there.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/DiskEncryption.plist",
                                   harness.root.path() / "resources/strings/en/DiskEncryption.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        // Turns on the by-default design, which the button titles and the framed key field checked
        // below depend on.
        harness.root.write("/etc/arvenel/features.plist",
                           platform::plist::serialize(platform::Value::dictionary(
                               {{"Arvenel", platform::Value::dictionary({{"dravik_by_default", true}})}})));
        cirrant = std::make_shared<fde_testing::FDECirrant>();
        // Given in advance so the flow can pick it up without a prompt; the first test expects
        // this same value as the encryption password.
        cirrant->setLocalUserSecret(platform::Secret("ada-password"));
        harness.neighbours.cirrant = cirrant;
        harness.neighbours.userAgent->answers.set("userIsAdmin", true);
        harness.neighbours.userAgent->answers.set("getUserHome", std::optional<std::string>("/home/ada"));
        harness.neighbours.userAgent->answers.set("getUserName", std::optional<std::string>("ada"));
    }
    ~FDEPanes() override {
        HXResetDiskEncryptionOfferForTesting();
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    // Registers the offer before the recovery key, the order in which the panes should appear.
    // True means that the offer is on screen and idle, not merely that the flow has started.
    bool start() {
        auto registry = std::make_shared<HXFlowItemRegistry>();
        registry->registerDescriptor(CirrantFDEFlowItem::descriptor());
        registry->registerDescriptor(FDERecoveryKeyFlowItem::descriptor());
        return harness.start(registry, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(Enable::kIdentifier);
    }

    PaneHarness harness;
    std::shared_ptr<fde_testing::FDECirrant> cirrant;
};

TEST_F(FDEPanes, TurnOnThenTheRecoveryKeyThenOn) {
    ASSERT_TRUE(start());
    EXPECT_EQ(harness.driver.find<platform::ui::Button>(PaneHarness::kContinueButton)->title(), "Turn On");
    EXPECT_EQ(harness.driver.find<platform::ui::Button>("Cancel Button")->title(), "Not Now");
    // Fatal, because the rest of the test needs a key to show.
    ASSERT_TRUE(cirrant->key) << "the key exists before the person decides";

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane(Key::kIdentifier));
    EXPECT_EQ(harness.driver.text(Key::kKeyField), "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ");
    // The by-default design shows the key spaced out in a framed box.
    auto field = harness.driver.find<platform::ui::TextField>(Key::kKeyField);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->attributedStringValue().has_value());
    // Only checks that the field uses the formatter's result; the formatter has its own test
    // below.
    EXPECT_EQ(*field->attributedStringValue(), Key::formattedRecoveryKey("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"));
    EXPECT_EQ(field->font(), platform::ui::Font::headline());
    EXPECT_EQ(field->alignment(), platform::ui::TextAlignment::Center);
    EXPECT_DOUBLE_EQ(field->layer().borderWidth(), 1.5);
    EXPECT_EQ(field->layer().borderColor(), platform::ui::Color::system(platform::ui::SystemColor::QuinaryLabel));
    EXPECT_DOUBLE_EQ(field->layer().cornerRadius(), Key::kKeyFieldHeight / 4);
    EXPECT_FALSE(field->layer().masksToBounds());
    EXPECT_EQ(cirrant->fdeUserName(), std::optional<std::string>("ada"));
    ASSERT_TRUE(cirrant->fdeUserPassword());
    EXPECT_EQ(cirrant->fdeUserPassword()->reveal(), "ada-password");
    EXPECT_TRUE(cirrant->enableFDE());
    // Encryption is on without cloud recovery, the combination in which the key has to be shown to
    // the person.
    EXPECT_FALSE(cirrant->useFDECirrantRecovery());

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // Completion may take further turns of the run loop after the press, so the flags are awaited
    // and not read at once.
    EXPECT_TRUE(harness.pumpUntil([&] { return cirrant->enableFDE() && cirrant->wasShownFDEUpsell(); }));
    for (const auto& line : harness.capture.texts()) {
        // Searches for the first two groups only, so a log line with a shortened key fails as
        // well.
        EXPECT_EQ(line.find("ABCD-EFGH"), std::string::npos) << line;
        EXPECT_EQ(line.find("ada-password"), std::string::npos) << line;
    }
}

TEST_F(FDEPanes, WithoutAKeyTheKeyPaneStays) {
    // Must come before start(), because the key is made by the time the offer is idle.
    cirrant->canMakeKey = false;
    ASSERT_TRUE(start());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // Gives a wrong move to the next pane time to happen; checked straight after the press, the
    // offer would still be current either way.
    harness.settle();
    EXPECT_EQ(harness.current(), Enable::kIdentifier) << "encryption is not turned on without a key";
    EXPECT_TRUE(harness.capture.contains("Error: failed to generate new recovery key!"));
    EXPECT_FALSE(cirrant->enableFDE());
}

TEST_F(FDEPanes, RecoveryKeyGroupsAreTheHyphenSeparatedParts) {
    using Groups = std::vector<std::string>;
    EXPECT_EQ(Key::recoveryKeyGroups("AB-CD-EF"), (Groups{"AB", "CD", "EF"}));
    EXPECT_EQ(Key::recoveryKeyGroups("ABCDEF"), (Groups{"ABCDEF"}));

    // Shown: the groups in order with kern 2, a grey hyphen between each two, none after the last.
    struct Case {
        const char* key;
        std::vector<std::pair<std::string, bool>> runs;  // text, is a hyphen
    } cases[] = {
        {"AB-CD-EF", {{"AB", false}, {"-", true}, {"CD", false}, {"-", true}, {"EF", false}}},
        {"ABCDEF", {{"ABCDEF", false}}},
    };
    // A key of n groups gives 2n - 1 runs: "AB-CD-EF" has three groups and two hyphens, so five
    // runs, while "ABCDEF" has one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto shown = Key::formattedRecoveryKey(c.key);
        // Fatal, so that the loop below never indexes past the shorter of the two lists.
        ASSERT_EQ(shown.runs().size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const auto& run = shown.runs()[i];
            EXPECT_EQ(run.text, c.runs[i].first);
            EXPECT_EQ(run.attributes.kern, std::optional<double>(2.0));
            const std::optional<platform::ui::Color> grey = platform::ui::Color::grey(0.75, 1.0);
            // Only hyphens carry a colour; the key's own characters have none set. The spacing
            // applies to both kinds of run.
            EXPECT_EQ(run.attributes.color, c.runs[i].second ? grey : std::nullopt);
        }
    }
}

}  // namespace

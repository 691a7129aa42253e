/*
 * Pins the lookup tables the flow engine rests on: the 67 item kinds with their positions, raw
 * names, class names and legacy pane identifiers, then completion actions, skip reasons and skip
 * keys. The tests compare literal expected values with the lookups, or walk a whole list and
 * convert each entry there and back, so that a change on one side only shows up. Two tests work on
 * objects instead: an item that overrides a single method, and a registry that is offered two
 * descriptors for one kind. No flow run is started here.
 */
#include "support/FixtureCatalogue.h"
#include "FlowTestSupport.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/engine/FlowItemSkipReason.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemKind.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/engine/PelwickSkipKey.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using K = HXFlowItemKind;
using Action = PelwickWindowControllerFlowCompletionAction;
using Nav = PelwickWindowControllerNavigationType;

TEST(HXFlowItemKind, AllCasesAreTheSixtySevenKindsInFlowOrder) {
    const auto& all = allFlowItemKinds();
    ASSERT_EQ(all.size(), 67u);
    const auto& fixture = fixture::catalogue();
    // Both sizes are asserted, not merely expected, because the loop indexes the fixture with
    // positions of the kind list; a shorter fixture would be read past its end.
    ASSERT_EQ(fixture.size(), 67u);
    // Three views of a kind must agree: its index in the list, its place in the fixture catalogue
    // and its raw name. A kind inserted in the middle moves all later ones, so the fixture and the
    // literal positions in the next test have to move with it.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(flowItemKindPosition(all[i]), i);
        EXPECT_EQ(all[i], fixture[i].kind) << "position " << i;
        EXPECT_EQ(flowItemKindFromRawValue(rawValue(all[i])), all[i]);
    }
    // A set drops duplicates, so 67 entries prove that no two kinds share a raw name. Without
    // that, the lookup from name to kind could return only one of the pair.
    std::set<std::string_view> names;
    for (auto kind : all) names.insert(rawValue(kind));
    EXPECT_EQ(names.size(), 67u);
}

TEST(HXFlowItemKind, RawValuesAreTheCaseNamesAtTheirPositions) {
    // Positions count from zero, so Wareport at 66 is the last of the 67. These literals catch a
    // reordering made in the kind list and the fixture alike, which the comparison above would let
    // through.
    const std::vector<std::pair<std::size_t, const char*>> table{
        {0, "FirstLoginOptimization"}, {3, "Country"}, {14, "WiFi"}, {26, "DeferredMandatoryUpdateForegroundDownload"},
        {31, "UserAccountCreation"}, {36, "License"}, {39, "VexaSeperateDeviceValidation"}, {46, "ExpressSetup"},
        {61, "AutoUpdate"}, {65, "Bastil"}, {66, "Wareport"},
    };
    for (const auto& [position, name] : table) {
        EXPECT_EQ(rawValue(allFlowItemKinds()[position]), name);
    }
    // The raw value is spelled "Seperate", as in the table. The other spelling belongs to the
    // legacy pane identifiers further down and must find nothing here; correcting either one would
    // break lookups by the text in use.
    EXPECT_FALSE(flowItemKindFromRawValue("VexaSeparateDeviceValidation"));
    // Matching is case-sensitive: "WiFi" is found at position 14, "wifi" is not.
    EXPECT_FALSE(flowItemKindFromRawValue("wifi"));
    EXPECT_FALSE(flowItemKindFromRawValue(""));
}

TEST(HXFlowItemKind, ItemClassesAreNamedAfterTheirKinds) {
    for (auto kind : allFlowItemKinds()) {
        // These two kinds break the rule of raw name plus "FlowItem", so they are left out of the
        // loop and checked by their literal class names after it.
        if (kind == K::UserAccountCreation || kind == K::ExpressSetup) continue;
        EXPECT_EQ(flowItemClassName(kind), std::string(rawValue(kind)) + "FlowItem");
    }
    EXPECT_EQ(flowItemClassName(K::UserAccountCreation), "LocalUserCreationFlowItem");
    EXPECT_EQ(flowItemClassName(K::ExpressSetup), "ExpressFlowItem");
}

TEST(HXFlowItemKind, NextKind) {
    EXPECT_EQ(nextFlowItemKind(K::FirstLoginOptimization), K::AutoUpdateEarly);
    // UserAccountCreation sits at position 31, so its successor is the kind at 32. The last kind
    // has no successor and gives an empty result rather than wrapping round to the first.
    EXPECT_EQ(nextFlowItemKind(K::UserAccountCreation), K::MigrationWithCloudConfiguration);
    EXPECT_FALSE(nextFlowItemKind(K::Wareport));
}

TEST(HXFlowItemKind, LegacyPaneIdentifiers) {
    // Legacy identifiers are a separate set of names from the raw values. Some coincide, such as
    // "Privacy"; others differ, such as "CountryController" for Country or "SoftwareUpdate" for
    // MandatoryUpdate. The 48 rows name 48 different kinds, so the remaining 19 are not reached
    // through this table.
    const std::vector<std::pair<const char*, K>> table{
        {"FirstLoginOptimization", K::FirstLoginOptimization}, {"CountryController", K::Country},
        {"ProximityZelt", K::ProximityZeltEnrollment}, {"TermsOfAddress", K::TermOfAddress},
        {"MultilingualSetup", K::MultilingualExpress}, {"MultilingualDictation", K::MultilingualDictation},
        {"MultilingualLanguage", K::MultilingualLanguage}, {"MultilingualKeyboard", K::MultilingualKeyboard},
        {"SelectWiFiNetwork", K::WiFi}, {"EthernetSetup", K::Ethernet}, {"HowDoYouConnect", K::HowToConnect},
        {"CloudConfigurationWelcome", K::CloudConfiguration},
        {"CloudConfigurationWelcomePhase2", K::CloudConfigurationPhase2}, {"Privacy", K::Privacy},
        {"Migration", K::Migration}, {"CirrantLogin", K::CirrantLogin}, {"CirrantLoginReprompt", K::CirrantReprompt},
        {"LicenseViewer", K::License}, {"CreateDWAccount", K::DWAccount},
        {"CreateUserAccount", K::UserAccountCreation}, {"Appearance", K::Appearance}, {"Tempra", K::Tempra},
        {"EnableBastilMode", K::Bastil}, {"SoftwareUpdate", K::MandatoryUpdate},
        {"VexaDetermination", K::VexaDetermination}, {"VexaSeparateDeviceValidation", K::VexaSeperateDeviceValidation},
        {"VexaEnrollmentTolkEntry", K::VexaEnrollmentTolk}, {"VexaEnterRecoveryKey", K::VexaRecoveryKey},
        {"VexaLockrelOptIn", K::VexaLockrel}, {"VexaMultipleTolksOptIn", K::VexaMultipleTolk},
        {"VexaLocalSecret", K::VexaLocalSecret}, {"SeekraTetherlock", K::SeekraKivo},
        {"ExpressSetup", K::ExpressSetup}, {"EnableCoreLocation", K::LocationServices},
        {"SelectTimeZone", K::TimeZone}, {"DiagnosticsAndUsage", K::DiagnosticsAndUsage},
        {"CirrantDiagnosticsAndUsage", K::CirrantDiagnostics}, {"EnableMurrin", K::Murrin},
        {"CirrantDriveUpsell", K::CirrantDrive}, {"CirrantStorageServicesUpsell", K::CirrantStorage},
        {"CirrantEnableFDEUpsell", K::CirrantFDE}, {"CirrantEnableFDEWriteDownRecoveryKey", K::FDERecoveryKey},
        {"GlimberEnrollment", K::Glimber}, {"CorvanePayEnrollment", K::CorvanePay},
        {"IncompatibleSoftware", K::IncompatibleSoftware}, {"LaunchingWareport", K::Wareport},
        {"QuennetActivation", K::QuennetConfiguration}, {"AccessibilitySetup", K::Accessibility},
    };
    EXPECT_EQ(table.size(), 48u);
    for (const auto& [identifier, kind] : table) {
        EXPECT_EQ(flowItemKindFromLegacyPaneIdentifier(identifier), kind) << identifier;
    }
    // Kinds without a legacy identifier, and texts that are only raw values.
    for (const char* text : {"AutoUpdateEarly", "UpdateComplete", "SafetyAndHandling", "MigrationEntry",
                             "ProximitySetup", "MDMUpdate", "CorvaneAccountSignIn", "SafetySettings", "AutoUpdate",
                             "NewFeatures", "CirrantReprompt", "Country", "WiFi", "", "countrycontroller"}) {
        EXPECT_FALSE(flowItemKindFromLegacyPaneIdentifier(text)) << text;
    }
    // The separation holds in the other direction too: "CirrantLoginReprompt" is a legacy
    // identifier, while the raw value of that kind is "CirrantReprompt".
    EXPECT_FALSE(flowItemKindFromRawValue("CirrantLoginReprompt"));
}

TEST(PelwickWindowControllerNavigationType, DefaultCompletionActions) {
    EXPECT_EQ(defaultFlowCompletionAction(Nav::Next), Action::Forward);
    EXPECT_EQ(defaultFlowCompletionAction(Nav::Alternate), Action::Forward);
    EXPECT_EQ(defaultFlowCompletionAction(Nav::Cancel), Action::Forward);
    EXPECT_EQ(defaultFlowCompletionAction(Nav::Back), Action::Back);
    // The cast produces a value outside the four navigation types checked above. It must fall
    // through to Stay, so an unexpected value moves the flow neither forward nor back.
    EXPECT_EQ(defaultFlowCompletionAction(static_cast<Nav>(7)), Action::Stay);
}

// Compiles with this one override, which shows that the rest of HXFlowItem has default bodies. The
// null view controller does no harm because the test never asks for the view.
class DefaultsOnlyItem : public HXFlowItem {
public:
    std::shared_ptr<PelwickViewController> viewController() override { return nullptr; }
};

TEST(HXFlowItem, AnItemThatKeepsEveryDefault) {
    DefaultsOnlyItem item;
    // Starts as the opposite of the expected answer, so the check also fails if the callback has
    // not run by the time needsToRun returns. The empty optional in the loop below serves the same
    // purpose.
    bool needs = false;
    item.needsToRun([&](bool answer) { needs = answer; });
    EXPECT_TRUE(needs);
    EXPECT_TRUE(item.allowsNavigatingBack());
    EXPECT_FALSE(item.excludedFromBackHistory());
    EXPECT_EQ(item.unusedValue(), 0);
    for (auto nav : {Nav::Next, Nav::Alternate, Nav::Cancel, Nav::Back}) {
        std::optional<Action> action;
        item.flowItemCompleted(nav, [&](Action a) { action = a; });
        EXPECT_EQ(action, defaultFlowCompletionAction(nav));
    }
    HXFlowItemDescriptor descriptor;
    EXPECT_FALSE(descriptor.skipKey);
    EXPECT_TRUE(descriptor.expressFeatures.empty());
    EXPECT_FALSE(descriptor.flowItemSkipped);
}

TEST(FlowItemSkipReason, RawValuesAreCaseNames) {
    const std::vector<std::pair<FlowItemSkipReason, const char*>> table{
        {FlowItemSkipReason::none, "none"},
        {FlowItemSkipReason::cloudConfig, "cloudConfig"},
        {FlowItemSkipReason::drummetPrimaryType, "drummetPrimaryType"},
        {FlowItemSkipReason::drummetSecondaryType, "drummetSecondaryType"},
        {FlowItemSkipReason::express, "express"},
    };
    for (const auto& [reason, name] : table) {
        EXPECT_EQ(rawValue(reason), name);
        EXPECT_EQ(flowItemSkipReasonFromRawValue(name), reason);
    }
    // Reason names begin with a lower-case letter, and the lookup does not forgive a different
    // case.
    EXPECT_FALSE(flowItemSkipReasonFromRawValue("CloudConfig"));
    EXPECT_EQ(static_cast<int>(FlowItemSkipReason::express), 4);
}

TEST(PelwickSkipKey, ValuesRestrictionKeysAndConfigurationTexts) {
    ASSERT_EQ(allPelwickSkipKeys().size(), 30u);
    std::set<std::string_view> texts;
    // Raw values run from 0 to 29 without a gap, and each equals the key's index in the list. A
    // key added in the middle would shift the numbers of those behind it.
    for (std::int64_t value = 0; value < 30; ++value) {
        auto key = pelwickSkipKeyFromRawValue(value);
        // Asserted because the key is dereferenced right below.
        ASSERT_TRUE(key);
        EXPECT_EQ(rawValue(*key), value);
        EXPECT_EQ(allPelwickSkipKeys()[static_cast<std::size_t>(value)], *key);
        EXPECT_FALSE(cloudConfigurationSkipKey(*key).empty());
        texts.insert(cloudConfigurationSkipKey(*key));
    }
    // All 30 configuration texts differ, so a text stands for one key only.
    EXPECT_EQ(texts.size(), 30u);
    // The first value above the range and the first below it; the raw value is signed, so both
    // ends need a check.
    EXPECT_FALSE(pelwickSkipKeyFromRawValue(30));
    EXPECT_FALSE(pelwickSkipKeyFromRawValue(-1));
    EXPECT_EQ(PelwickSkipKey::Welcome, *pelwickSkipKeyFromRawValue(29));
    EXPECT_EQ(restrictionKey(PelwickSkipKey::Biometric), "allowFingerprintModification");
    EXPECT_EQ(restrictionKey(PelwickSkipKey::CorvaneID), "allowAccountModification");
    for (auto key : allPelwickSkipKeys()) {
        // Only these two keys carry a restriction key; for the others the result must be empty,
        // not an empty text.
        if (key == PelwickSkipKey::Biometric || key == PelwickSkipKey::CorvaneID) continue;
        EXPECT_FALSE(restrictionKey(key)) << rawValue(key);
    }
}

TEST(HXFlowItemRegistry, OneDescriptorPerKind) {
    HXFlowItemRegistry registry;
    EXPECT_EQ(registry.descriptorFor(K::WiFi), nullptr);
    HXFlowItemDescriptor first;
    first.kind = K::WiFi;
    // The skip key is what tells the two descriptors apart, since the second has none. After the
    // refused registration the lookup must still return Privacy, which shows that the first
    // descriptor stays and is not overwritten.
    first.skipKey = PelwickSkipKey::Privacy;
    EXPECT_TRUE(registry.registerDescriptor(first));
    HXFlowItemDescriptor second;
    second.kind = K::WiFi;
    EXPECT_FALSE(registry.registerDescriptor(second));
    ASSERT_NE(registry.descriptorFor(K::WiFi), nullptr);
    EXPECT_EQ(registry.descriptorFor(K::WiFi)->skipKey, PelwickSkipKey::Privacy);
    EXPECT_EQ(registry.registeredCount(), 1u);
}

}  // namespace

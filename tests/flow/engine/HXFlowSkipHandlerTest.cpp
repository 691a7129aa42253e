/*
 * Checks how the skip handler of a started flow controller judges an item: R::none lets it run,
 * and another value says why it is left out. The primary setup type is looked at first, then the
 * secondary type; only an item that passes both gets as far as its skip key or its express
 * features. Tests set up the fake managers, start the run with a pair of types and then ask about
 * descriptors, taken from the world's registry or built by hand. The fakes record the questions
 * put to them, so a test can also see which checks were reached.
 */
#include "FlowTestSupport.h"
#include "flow/engine/HXFlowSkipHandler.h"
#include "flow/engine/HXFlowItemRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace flowtest;
using K = HXFlowItemKind;
using P = HXPrimaryType;
using S = HXSecondaryType;
using R = FlowItemSkipReason;
using F = ExpressSetupFeature;

// Holds one FlowRun, new for each test. passing() starts the run itself, whereas reasonFor()
// relies on the test having started it.
class SkipHandlerTest : public FlowTest {
protected:
    // The kinds of the real catalogue that pass the handler in a run.
    std::vector<K> passing(P primary, S secondary) {
        run.start(primary, secondary);
        std::vector<K> result;
        // Walks the kinds in flow order, so the result is in flow order as well. The expected
        // lists are compared as vectors and must be written in that order; the right kinds in
        // another order would fail.
        for (auto kind : allFlowItemKinds()) {
            // descriptorFor() gives null for a kind that is not registered, so this dereference,
            // like the one in reasonFor(), needs the world's registry to hold a descriptor for
            // each kind in the list.
            if (run.controller->skipHandler().skipReason(*run.world.registry()->descriptorFor(kind)) == R::none) {
                result.push_back(kind);
            }
        }
        return result;
    }
    R reasonFor(K kind) { return run.controller->skipHandler().skipReason(*run.world.registry()->descriptorFor(kind)); }

    FlowRun run;
};

struct SetupTypeCase {
    P primary;
    S secondary;
    std::vector<K> passing;
};

// Each SetupTypeCase becomes a test of its own with a fresh run, so a started run never carries
// over from one pair of types to the next.
class SkipHandlerSetupTypes : public SkipHandlerTest, public ::testing::WithParamInterface<SetupTypeCase> {};

TEST_P(SkipHandlerSetupTypes, FiltersTheCatalogueBySetupTypes) {
    const auto& c = GetParam();
    EXPECT_EQ(passing(c.primary, c.secondary), c.passing);
}

// No skip keys are marked and no express manager is given, so the setup types alone decide. Both
// types count: with ForceMDMEnrollment, Pelwick and MiniDrummet keep the same six kinds, while
// Pelwick with MDMMigration keeps five, without MDMUpdate. FirstLoginOptimization passes only
// under FLO, and ExpressSetup only under ResumePostUserSessionChange. The last two rows cast
// numbers that no descriptor lists as a supported type, so nothing passes. A kind added to the
// catalogue has to be added to each row whose types it supports.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, SkipHandlerSetupTypes,
    ::testing::Values(
        SetupTypeCase{P::Pelwick, S::None,
                      kinds({"Country", "ProximityZeltEnrollment", "SafetyAndHandling", "MigrationEntry",
                             "ProximitySetup", "TermOfAddress", "MultilingualExpress", "MultilingualLanguage",
                             "MultilingualKeyboard", "MultilingualDictation", "Accessibility", "WiFi",
                             "HowToConnect", "Ethernet", "DeferredMandatoryUpdateRescan", "MandatoryUpdate",
                             "CloudConfiguration", "MDMUpdate", "PlatformSSOPreMDMDeviceRegistration",
                             "CloudConfigurationPhase2", "QuennetConfiguration", "Privacy",
                             "DeferredMandatoryUpdateInformation", "DeferredMandatoryUpdateForegroundDownload",
                             "Migration", "PlatformSSODeviceRegistration", "PlatformSSONewUser", "DWAccount",
                             "UserAccountCreation", "MigrationWithCloudConfiguration", "License",
                             "VexaDetermination", "VexaSeperateDeviceValidation", "VexaEnrollmentTolk",
                             "VexaRecoveryKey", "VexaMultipleTolk", "VexaLocalSecret", "VexaLockrel",
                             "LocationServices", "TimeZone", "IncompatibleSoftware",
                             "DeferredMandatoryUpdateInstall"})},
        SetupTypeCase{P::Pelwick, S::DeferredMandatoryUpdate,
                      kinds({"WiFi", "HowToConnect", "Ethernet", "DeferredMandatoryUpdateRescan",
                             "DeferredMandatoryUpdateInformation", "License", "DeferredMandatoryUpdateInstall"})},
        SetupTypeCase{P::Pelwick, S::ForceMDMEnrollment,
                      kinds({"WiFi", "HowToConnect", "Ethernet", "CloudConfiguration", "MDMUpdate",
                             "CloudConfigurationPhase2"})},
        SetupTypeCase{P::Pelwick, S::MDMMigration,
                      kinds({"WiFi", "HowToConnect", "Ethernet", "CloudConfiguration", "CloudConfigurationPhase2"})},
        SetupTypeCase{P::Pelwick, S::ResumeAfterMandatoryUpdate,
                      kinds({"CloudConfiguration", "MDMUpdate", "CloudConfigurationPhase2", "Migration",
                             "MigrationWithCloudConfiguration"})},
        SetupTypeCase{P::MiniDrummet, S::None,
                      kinds({"AutoUpdateEarly", "UpdateComplete", "TermOfAddress", "Accessibility", "WiFi",
                             "HowToConnect", "Ethernet", "CloudConfiguration", "MDMUpdate",
                             "CloudConfigurationPhase2", "Privacy", "PlatformSSODeviceRegistration",
                             "CorvaneAccountSignIn", "CirrantLogin", "CirrantReprompt", "License", "SafetySettings",
                             "VexaDetermination", "VexaSeperateDeviceValidation", "VexaEnrollmentTolk",
                             "VexaRecoveryKey", "VexaMultipleTolk", "VexaLocalSecret", "VexaLockrel", "SeekraKivo",
                             "LocationServices", "TimeZone", "DiagnosticsAndUsage", "Tempra", "CirrantDiagnostics",
                             "Murrin", "CirrantDrive", "CirrantStorage", "CirrantFDE", "FDERecoveryKey", "Glimber",
                             "CorvanePay", "PlatformSSOUserRegistration", "Appearance", "AutoUpdate",
                             "IncompatibleSoftware", "DeferredMandatoryUpdateInstall", "NewFeatures", "Bastil",
                             "Wareport"})},
        SetupTypeCase{P::MiniDrummet, S::FLO,
                      kinds({"FirstLoginOptimization", "AutoUpdateEarly", "UpdateComplete", "Privacy",
                             "CirrantReprompt", "VexaDetermination", "VexaSeperateDeviceValidation",
                             "VexaEnrollmentTolk", "VexaRecoveryKey", "VexaMultipleTolk", "VexaLocalSecret",
                             "VexaLockrel", "SeekraKivo", "DiagnosticsAndUsage", "Tempra", "CirrantDiagnostics",
                             "Murrin", "CirrantDrive", "CirrantStorage", "CirrantFDE", "FDERecoveryKey", "Glimber",
                             "CorvanePay", "Appearance", "AutoUpdate", "IncompatibleSoftware", "NewFeatures"})},
        SetupTypeCase{P::MiniDrummet, S::ResumePostUserSessionChange,
                      kinds({"AutoUpdateEarly", "CorvaneAccountSignIn", "CirrantLogin", "License", "SafetySettings",
                             "VexaDetermination", "VexaSeperateDeviceValidation", "VexaEnrollmentTolk",
                             "VexaRecoveryKey", "VexaMultipleTolk", "VexaLocalSecret", "VexaLockrel", "SeekraKivo",
                             "ExpressSetup", "LocationServices", "TimeZone", "DiagnosticsAndUsage", "Tempra",
                             "CirrantDiagnostics", "Murrin", "CirrantDrive", "CirrantStorage", "CirrantFDE",
                             "FDERecoveryKey", "Glimber", "CorvanePay", "PlatformSSOUserRegistration", "Appearance",
                             "AutoUpdate", "IncompatibleSoftware", "DeferredMandatoryUpdateInstall", "Bastil",
                             "Wareport"})},
        SetupTypeCase{P::MiniDrummet, S::LicenseFallback, kinds({"License"})},
        SetupTypeCase{P::MiniDrummet, S::ForceMDMEnrollment,
                      kinds({"WiFi", "HowToConnect", "Ethernet", "CloudConfiguration", "MDMUpdate",
                             "CloudConfigurationPhase2"})},
        SetupTypeCase{P::MigrationDrummet, S::None, kinds({"Migration", "IncompatibleSoftware"})},
        SetupTypeCase{P::MigrationDrummet, S::UserlandMigration, kinds({"Migration"})},
        SetupTypeCase{P::MigrationDrummet, S::ResumeAfterUpdate, kinds({"Migration", "IncompatibleSoftware"})},
        SetupTypeCase{static_cast<P>(3), S::None, std::vector<K>{}},
        SetupTypeCase{P::Pelwick, static_cast<S>(11), std::vector<K>{}}));

TEST_F(SkipHandlerTest, PrimaryTypeWinsAndTheSkipKeyManagerIsNotAsked) {
    // Both keys are marked as skipped, yet only Privacy ends as cloudConfig. Appearance does not
    // support Pelwick, so it is turned away before its key matters.
    run.skipKeys->skipped = {PelwickSkipKey::Appearance, PelwickSkipKey::Privacy};
    run.start(P::Pelwick, S::None);
    EXPECT_EQ(reasonFor(K::Appearance), R::drummetPrimaryType);
    EXPECT_TRUE(run.skipKeys->asked().empty());
    EXPECT_EQ(reasonFor(K::Privacy), R::cloudConfig);
    // The record covers both calls so far. One entry means that Privacy led to a single question
    // and Appearance to none.
    EXPECT_EQ(run.skipKeys->asked(), std::vector<PelwickSkipKey>{PelwickSkipKey::Privacy});
    EXPECT_EQ(reasonFor(K::AutoUpdate), R::drummetPrimaryType);
    EXPECT_EQ(reasonFor(K::ExpressSetup), R::drummetPrimaryType);
}

TEST_F(SkipHandlerTest, SecondaryTypeComesBeforeTheSkipKey) {
    run.skipKeys->skipped = {PelwickSkipKey::TOS};
    // License passes for MiniDrummet without a secondary type, as the catalogue cases show, but
    // not under FLO. The reason must therefore be the secondary type, and the manager must not
    // hear of the key at all.
    run.start(P::MiniDrummet, S::FLO);
    EXPECT_EQ(reasonFor(K::License), R::drummetSecondaryType);
    EXPECT_TRUE(run.skipKeys->asked().empty());
}

TEST_F(SkipHandlerTest, SkipKeysOfTheCatalogueGoToTheManager) {
    // Every key a kind declares, skipped: the kinds that pass the setup types are cloudConfig.
    for (auto key : allPelwickSkipKeys()) run.skipKeys->skipped.insert(key);
    // Of the 33 kinds that pass this pair of types, 23 come out as cloudConfig. The other ten,
    // among them TimeZone, Murrin and ExpressSetup, have no key that the manager could skip, so
    // even with all keys marked they are not held back for this reason. Kinds that fail a type
    // check keep that reason and stay out of the list.
    run.start(P::MiniDrummet, S::ResumePostUserSessionChange);
    std::vector<K> cloudConfig;
    for (auto kind : allFlowItemKinds()) {
        if (reasonFor(kind) == R::cloudConfig) cloudConfig.push_back(kind);
    }
    EXPECT_EQ(cloudConfig, kinds({"AutoUpdateEarly", "CorvaneAccountSignIn", "CirrantLogin", "License",
                                  "SafetySettings", "VexaDetermination", "VexaSeperateDeviceValidation",
                                  "VexaEnrollmentTolk", "VexaRecoveryKey", "VexaMultipleTolk", "VexaLocalSecret",
                                  "VexaLockrel", "LocationServices", "DiagnosticsAndUsage", "Tempra",
                                  "CirrantDiagnostics", "CirrantStorage", "Glimber", "CorvanePay", "Appearance",
                                  "AutoUpdate", "Bastil", "Wareport"}));
}

// One question to the handler with the express state around it. `asked` is the exact sequence of
// features the express manager must be queried for, so it pins where the handler stops asking as
// well as the outcome.
struct ExpressCase {
    K kind;
    std::set<F> expressValues;
    bool usingExpress;
    R reason;
    std::vector<F> asked;
};

class SkipHandlerExpress : public SkipHandlerTest, public ::testing::WithParamInterface<ExpressCase> {};

TEST_P(SkipHandlerExpress, ExpressCoversAnItemOnlyWhenEveryFeatureTakesItsValue) {
    const auto& c = GetParam();
    // A run has no express manager unless a test puts one here, which is how the later test
    // without one works.
    run.express = std::make_shared<FakeExpressSetupManager>();
    run.express->usingExpress = c.usingExpress;
    run.express->expressFeatures = c.expressValues;
    // All the kinds used in the cases pass both type checks for this pair, so a result of none or
    // express comes from the express features and not from a filter before them.
    run.start(P::MiniDrummet, S::ResumePostUserSessionChange);
    EXPECT_EQ(reasonFor(c.kind), c.reason);
    EXPECT_EQ(run.express->asked(), c.asked);
}

// With all seven features taking their express value, a case can show that an item asks only about
// the features it declares itself.
const std::set<F> kAllFeatures{F::LocationServices, F::DeviceAnalytics, F::AppAnalytics, F::CirrantAnalytics,
                               F::Tempra, F::Appearance, F::AutoUpdate};

// DiagnosticsAndUsage shows the rule, since it declares two features, DeviceAnalytics before
// AppAnalytics. With both set, both are asked and the item is express. With only AppAnalytics set,
// the first question already fails, so the second is not asked. With only DeviceAnalytics set, the
// first passes and the second fails: two questions, but still none. One missing feature is enough
// to show the pane, because the user would otherwise never be asked about it.
INSTANTIATE_TEST_SUITE_P(
    Features, SkipHandlerExpress,
    ::testing::Values(
        ExpressCase{K::DiagnosticsAndUsage, {F::DeviceAnalytics, F::AppAnalytics}, true, R::express,
                    {F::DeviceAnalytics, F::AppAnalytics}},
        ExpressCase{K::DiagnosticsAndUsage, {F::AppAnalytics}, true, R::none, {F::DeviceAnalytics}},
        ExpressCase{K::DiagnosticsAndUsage, {F::DeviceAnalytics}, true, R::none,
                    {F::DeviceAnalytics, F::AppAnalytics}},
        ExpressCase{K::LocationServices, kAllFeatures, true, R::express, {F::LocationServices}},
        ExpressCase{K::Tempra, kAllFeatures, true, R::express, {F::Tempra}},
        ExpressCase{K::CirrantDiagnostics, kAllFeatures, true, R::express, {F::CirrantAnalytics}},
        ExpressCase{K::Appearance, kAllFeatures, true, R::express, {F::Appearance}},
        ExpressCase{K::AutoUpdate, kAllFeatures, true, R::express, {F::AutoUpdate}},
        ExpressCase{K::AutoUpdateEarly, kAllFeatures, true, R::express, {F::AutoUpdate}},
        // Items without express features are never covered; express values not in use: nothing is asked.
        ExpressCase{K::Murrin, kAllFeatures, true, R::none, {}},
        ExpressCase{K::Glimber, kAllFeatures, true, R::none, {}},
        ExpressCase{K::Appearance, kAllFeatures, false, R::none, {}}));

TEST_F(SkipHandlerTest, WithoutAnExpressManagerNoKindIsExpress) {
    run.start(P::MiniDrummet, S::ResumePostUserSessionChange);
    // Covers the whole catalogue, including kinds that declare express features: a missing manager
    // must count as express not in use, not as a failure.
    for (auto kind : allFlowItemKinds()) EXPECT_NE(reasonFor(kind), R::express) << rawValue(kind);
}

TEST_F(SkipHandlerTest, TheTypesAreReadAfreshAtEveryCall) {
    run.start(P::Pelwick, S::None);
    EXPECT_EQ(reasonFor(K::DeferredMandatoryUpdateInformation), R::none);
    EXPECT_EQ(reasonFor(K::Country), R::none);
    // Changes the secondary type of a run that has already started. Country goes from none to
    // drummetSecondaryType, while DeferredMandatoryUpdateInformation supports the old and the new
    // type and stays at none. A handler that kept the types from its first call would still let
    // Country through.
    run.state->prepareForPostMigrationDeferredMandatoryUpdate();
    EXPECT_EQ(reasonFor(K::Country), R::drummetSecondaryType);
    EXPECT_EQ(reasonFor(K::DeferredMandatoryUpdateInformation), R::none);
}

TEST_F(SkipHandlerTest, AnEmptyTypeListFiltersEveryRun) {
    run.start(P::Pelwick, S::None);
    // Built by hand and never registered: the handler judges the descriptor it is given. Country
    // passes this pair of types in the catalogue, but here the type lists are empty, and an empty
    // list means that no type is supported, not that all are. Filling the primary list only moves
    // the refusal on to the secondary one, so a new descriptor needs both.
    HXFlowItemDescriptor descriptor;
    descriptor.kind = K::Country;
    EXPECT_EQ(run.controller->skipHandler().skipReason(descriptor), R::drummetPrimaryType);
    descriptor.supportedPrimaryTypes = {P::Pelwick};
    EXPECT_EQ(run.controller->skipHandler().skipReason(descriptor), R::drummetSecondaryType);
}

}  // namespace

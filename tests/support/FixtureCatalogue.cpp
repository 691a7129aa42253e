/*
 * Keeps one table of constant answers, a row per flow-item kind, and turns a row into a descriptor
 * for the flow engine. A test walks the vector from catalogue() and passes the rows it wants to
 * descriptorOf(), which copies five of a row's six fields and leaves the last for the caller to
 * read from the row. The table is const and built once, so tests share it without affecting each
 * other, while each descriptor is a separate copy that a test may change.
 */
#include "support/FixtureCatalogue.h"

namespace fixture {
namespace {

using K = HXFlowItemKind;
using S = HXSecondaryType;
using Key = PelwickSkipKey;
using F = ExpressSetupFeature;
// The short names fill the second column of the table, the primary types a kind supports. A kind
// that belongs to two of them lists both, as TermOfAddress does with {P0, P1}, while Country has
// {P0} alone.
constexpr HXPrimaryType P0 = HXPrimaryType::Pelwick;
constexpr HXPrimaryType P1 = HXPrimaryType::MiniDrummet;
// Only Migration and IncompatibleSoftware list this type, so a walk filtered on it keeps two of
// the 67 rows.
constexpr HXPrimaryType P2 = HXPrimaryType::MigrationDrummet;
// An empty optional marks a kind without a skip key, so no enum value has to be reserved for that
// meaning. Its constructor is constexpr, so the object is ready before any dynamic initialization,
// even if catalogue() is first called from another file's static initializer.
const std::optional<Key> none;

}  // namespace

// Look rows up by kind, which occurs once each, and not by skip key: AutoUpdateEarly and
// AutoUpdate share Key::SoftwareUpdate, and ten rows carry Key::CorvaneID.
const std::vector<StaticAnswers>& catalogue() {
    // Built on the first call; the language makes concurrent first calls wait for that one build.
    // The rows are initialized by position, so the columns must follow the member order of
    // StaticAnswers, and a change to that order has to be carried into each row. LocationServices,
    // for example, reads as primary types P0 and P1, secondary types None and
    // ResumePostUserSessionChange, skip key Location, one express feature, and true for its own
    // skipped notice.
    static const std::vector<StaticAnswers> answers{
        {K::FirstLoginOptimization, {P1}, {S::FLO}, none, {}, false},
        {K::AutoUpdateEarly, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::SoftwareUpdate, {F::AutoUpdate}, false},
        {K::UpdateComplete, {P1}, {S::None, S::FLO}, Key::UpdateCompleted, {}, false},
        {K::Country, {P0}, {S::None}, none, {}, false},
        {K::ProximityZeltEnrollment, {P0}, {S::None}, none, {}, false},
        {K::SafetyAndHandling, {P0}, {S::None}, Key::SafetyAndHandling, {}, false},
        {K::MigrationEntry, {P0}, {S::None}, Key::Restore, {}, false},
        {K::ProximitySetup, {P0}, {S::None}, Key::TapToSetup, {}, true},
        {K::TermOfAddress, {P0, P1}, {S::None}, Key::TermsOfAddress, {}, false},
        {K::MultilingualExpress, {P0}, {S::None}, Key::ExpressLanguage, {}, true},
        {K::MultilingualLanguage, {P0}, {S::None}, Key::Language, {}, false},
        {K::MultilingualKeyboard, {P0}, {S::None}, Key::Keyboard, {}, false},
        {K::MultilingualDictation, {P0}, {S::None}, Key::SpokenLanguage, {}, false},
        {K::Accessibility, {P0, P1}, {S::None}, Key::Accessibility, {}, false},
        {K::WiFi, {P0, P1}, {S::None, S::DeferredMandatoryUpdate, S::ForceMDMEnrollment, S::MDMMigration}, none, {}, true},
        {K::HowToConnect, {P0, P1}, {S::None, S::DeferredMandatoryUpdate, S::ForceMDMEnrollment, S::MDMMigration}, none, {}, false},
        {K::Ethernet, {P0, P1}, {S::None, S::DeferredMandatoryUpdate, S::ForceMDMEnrollment, S::MDMMigration}, none, {}, false},
        {K::DeferredMandatoryUpdateRescan, {P0}, {S::None, S::DeferredMandatoryUpdate}, none, {}, false},
        {K::MandatoryUpdate, {P0}, {S::None}, none, {}, false},
        {K::CloudConfiguration, {P0, P1}, {S::ResumeAfterMandatoryUpdate, S::ForceMDMEnrollment, S::MDMMigration, S::None}, none, {}, false},
        {K::MDMUpdate, {P0, P1}, {S::ResumeAfterMandatoryUpdate, S::ForceMDMEnrollment, S::None}, none, {}, false},
        {K::PlatformSSOPreMDMDeviceRegistration, {P0}, {S::None}, none, {}, false},
        {K::CloudConfigurationPhase2, {P0, P1}, {S::ResumeAfterMandatoryUpdate, S::ForceMDMEnrollment, S::MDMMigration, S::None}, none, {}, false},
        {K::QuennetConfiguration, {P0}, {S::None}, none, {}, false},
        {K::Privacy, {P0, P1}, {S::None, S::FLO}, Key::Privacy, {}, false},
        {K::DeferredMandatoryUpdateInformation, {P0}, {S::DeferredMandatoryUpdate, S::None}, none, {}, false},
        {K::DeferredMandatoryUpdateForegroundDownload, {P0}, {S::None}, none, {}, false},
        {K::Migration, {P0, P2}, {S::None, S::UserlandMigration, S::ResumeDrummet, S::ResumeAfterUpdate, S::ResumeAfterMandatoryUpdate}, none, {}, false},
        {K::PlatformSSODeviceRegistration, {P0, P1}, {S::None}, none, {}, false},
        {K::PlatformSSONewUser, {P0}, {S::None}, none, {}, false},
        {K::DWAccount, {P0}, {S::None}, none, {}, false},
        {K::UserAccountCreation, {P0}, {S::None}, none, {}, false},
        {K::MigrationWithCloudConfiguration, {P0}, {S::None, S::ResumeDrummet, S::ResumeAfterUpdate, S::ResumeAfterMandatoryUpdate}, none, {}, false},
        {K::CorvaneAccountSignIn, {P1}, {S::None, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::CirrantLogin, {P1}, {S::None, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, true},
        {K::CirrantReprompt, {P1}, {S::None, S::FLO}, Key::CorvaneID, {}, false},
        {K::License, {P0, P1}, {S::None, S::LicenseFallback, S::ResumePostUserSessionChange, S::DeferredMandatoryUpdate}, Key::TOS, {}, true},
        {K::SafetySettings, {P1}, {S::None, S::ResumePostUserSessionChange}, Key::IntendedUser, {}, false},
        {K::VexaDetermination, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaSeperateDeviceValidation, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaEnrollmentTolk, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaRecoveryKey, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaMultipleTolk, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaLocalSecret, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::VexaLockrel, {P0, P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CorvaneID, {}, false},
        {K::SeekraKivo, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, none, {}, false},
        {K::ExpressSetup, {P1}, {S::ResumePostUserSessionChange}, none, {}, false},
        {K::LocationServices, {P0, P1}, {S::None, S::ResumePostUserSessionChange}, Key::Location, {F::LocationServices}, true},
        {K::TimeZone, {P0, P1}, {S::None, S::ResumePostUserSessionChange}, none, {}, false},
        {K::DiagnosticsAndUsage, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::Diagnostics, {F::DeviceAnalytics, F::AppAnalytics}, false},
        {K::Tempra, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::Tempra, {F::Tempra}, false},
        {K::CirrantDiagnostics, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CirrantDiagnostics, {F::CirrantAnalytics}, false},
        {K::Murrin, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, none, {}, false},
        {K::CirrantDrive, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, none, {}, false},
        {K::CirrantStorage, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::CirrantStorage, {}, false},
        {K::CirrantFDE, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, none, {}, true},
        {K::FDERecoveryKey, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, none, {}, true},
        {K::Glimber, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::Biometric, {}, false},
        {K::CorvanePay, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::Payment, {}, false},
        {K::PlatformSSOUserRegistration, {P1}, {S::None, S::ResumePostUserSessionChange}, none, {}, false},
        {K::Appearance, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::Appearance, {F::Appearance}, false},
        {K::AutoUpdate, {P1}, {S::None, S::FLO, S::ResumePostUserSessionChange}, Key::SoftwareUpdate, {F::AutoUpdate}, false},
        {K::IncompatibleSoftware, {P0, P1, P2}, {S::None, S::FLO, S::ResumeDrummet, S::ResumeAfterUpdate, S::ResumePostUserSessionChange}, none, {}, false},
        {K::DeferredMandatoryUpdateInstall, {P0, P1}, {S::None, S::DeferredMandatoryUpdate, S::ResumePostUserSessionChange}, none, {}, false},
        {K::NewFeatures, {P1}, {S::None, S::FLO}, Key::OSShowcase, {}, false},
        {K::Bastil, {P1}, {S::None, S::ResumePostUserSessionChange}, Key::EnableBastilMode, {}, false},
        {K::Wareport, {P1}, {S::None, S::ResumePostUserSessionChange}, Key::Wareport, {}, false},
    };
    // The reference stays valid until static destruction at exit, and nothing changes the vector
    // after it is built, so a caller may keep pointers to its rows.
    return answers;
}

// Starts from a default descriptor, so members not set here, `make` among them, keep their
// defaults. PaneHarness::show() turns an empty `make` into a null item, so a test that wants a
// pane sets it first.
HXFlowItemDescriptor descriptorOf(const StaticAnswers& row) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = row.kind;
    // The vectors are copied, so narrowing the descriptor's types later, as PaneHarness::show()
    // does, leaves the shared row as it was.
    descriptor.supportedPrimaryTypes = row.primary;
    descriptor.supportedSecondaryTypes = row.secondary;
    descriptor.skipKey = row.skipKey;
    // Empty for 60 of the rows; DiagnosticsAndUsage is the only one with two features.
    descriptor.expressFeatures = row.expressFeatures;
    // The row's ownSkippedNotice has not been carried over. It is true for eight rows, License
    // among them, and a caller that needs the notice must check the row itself.
    return descriptor;
}

}  // namespace fixture

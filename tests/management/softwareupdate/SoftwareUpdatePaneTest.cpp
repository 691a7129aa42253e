// The software update pane in the real window, headless: its modes, the
// countdown under the manual clock, installations played by the update
// service's stand-in (options and credentials as recorded), the failure
// alerts and their answers, and the two items that show it.

#include "../FakeEnrollmentClient.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/panes/MDMUpdateFlowItem.h"
#include "management/softwareupdate/panes/MandatoryUpdateFlowItem.h"
#include "management/softwareupdate/panes/SoftwareUpdateFailureAlert.h"
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"
#include "platform/actions/ActionLog.h"
#include "platform/directory/UserDatabase.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeFrankenDrummetManager.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using platform::Value;
using Mode = SoftwareUpdatePaneMode;
using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;
namespace su = platform::softwareupdate;

// Exercises the update pane from the catalogue to the recorded installation. A test writes a
// catalogue with script(), runs the check with checkedManager(), then makes a pane, or lets the
// real flow item make it, shows it and presses its buttons through the harness. That order
// matters, because the check reads the script and the pane is built on the manager. What the pane
// did is read back from the action log, the captured log texts and the fakes. Time is the
// harness's clock, which tickUntil() moves second by second. renew() replaces the window and the
// machine, while the manager, client and lifecycle objects stay.
Value product(std::string title, std::initializer_list<std::pair<const std::string, Value>> more = {}) {
    platform::Dictionary fields(more);
    fields.emplace("title", std::move(title));
    fields.emplace("versionString", "15.4");
    return Value(std::move(fields));
}

// An enrollment client that hands out a token, recording what it was asked with.
class TokenClient : public management_testing::FakeEnrollmentClient {
public:
    // Records the options first and then replies on the caller's thread. With no token set the
    // reply is an error, which sends the pane to its other sources of credentials.
    void bootstrapToken(const Value& options, BootstrapTokenReply reply) override {
        {
            // The inner block releases the lock before the reply runs, so code reached from the
            // reply can take the same mutex without a deadlock.
            std::lock_guard lock(mutex);
            asked.push_back(options);
        }
        if (token) return reply(platform::Secret(*token), std::nullopt);
        reply(std::nullopt, platform::Error("corvane.platform.enrollment", 7));
    }
    std::mutex mutex;
    // Guarded by the mutex, so a test that reads it takes the lock as well.
    std::vector<Value> asked;
    // Empty unless a test sets it, and then every request fails. It has to be set before the pane
    // asks.
    std::optional<std::string> token;
};

// An item that shows a given pane and answers Next with "keep the buttons disabled".
class PaneItem : public HXFlowItem {
public:
    explicit PaneItem(std::shared_ptr<PelwickViewController> pane) : pane_(std::move(pane)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return pane_; }
    // Next leaves the pane in place, as the real update items do, so a test can follow the
    // installation. Every other button gets the default action for its navigation type.
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        reply(type == Nav::Next ? Action::KeepButtonsDisabledAndHideSpinner : defaultFlowCompletionAction(type));
    }

private:
    std::shared_ptr<PelwickViewController> pane_;
};

class SoftwareUpdatePaneTest : public ::testing::Test {
protected:
    SoftwareUpdatePaneTest() { renew(); }

    // A fresh window and machine.
    void renew() {
        // The old harness has to be gone before the next is built. Assigning the new one directly
        // would construct it while the old one still exists.
        h.reset();
        h = std::make_unique<testing_support::PaneHarness>();
        // The program's own texts, which the assertions read.
        platform::StringTable::setResourceRoot(ARVENEL_SOURCE_DIR "/resources");
        // Titles and bodies are compared word for word, so texts cached before the root was set
        // must not be reused.
        platform::StringTable::clearCache();
        // The machine runs 15.0 while product() offers 15.4, so the catalogue's entries are newer
        // than the installed system.
        h->root.write("/etc/arvenel/system-version.plist",
                     "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key><string>15.0"
                     "</string><key>ProductBuildVersion</key><string>24A335</string></dict></plist>");
        write("/var/lib/arvenel/services/network.plist", Value::dictionary({{"InternetReachable", true}}));
        // As in a real run, the pane's view comes from its registered interface file.
        h->driver.app().interfaces().registerView(SoftwareUpdateViewController::kInterfaceName,
                                                  &SoftwareUpdateViewController::buildView);
        // The lambdas capture the fixture and read its members when they are called. A manager
        // made after renew() is therefore the one that the state object receives.
        h->neighbours.adjustFactories = [this](SetupStateManagerFactories& f) {
            f.softwareUpdateManager = [this](SetupStateManager&) { return manager; };
            f.cloudConfigurationManager = [this] { return cloud; };
        };
    }

    // A failed ASSERT leaves only this helper, and the calling test goes on with the file missing.
    void write(std::string_view systemPath, const Value& value) {
        std::filesystem::create_directories((h->root / systemPath).parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(h->root / systemPath, value));
    }
    // Replaces the whole file, so each call has to list everything the test needs. Besides the
    // product lists, InstallSeconds sets how long the played installation takes, the Install entry
    // under Errors the code it fails with, and InstallFailures how many attempts fail.
    void script(Value facts) { write("/var/lib/arvenel/services/softwareupdate.plist", std::move(facts)); }
    // needsMDMUpdate() answers no without this flag, even when a version has been prepared.
    void managementFlag() {
        write("/etc/arvenel/features.plist", Value::dictionary({{"Arvenel", Value::dictionary({{"force_mdm_su", true}})}}));
    }

    // A manager whose check has run over the script.
    void checkedManager() {
        SoftwareUpdateManager::Neighbours n;
        // The manager asks this function and not the network file that renew() writes, so both
        // have to say that the internet is there.
        n.internetIsReachable = [] { return true; };
        manager = SoftwareUpdateManager::make(std::move(n));
        // Keeps the window's loop running while it waits, so work that the check posts to it can
        // be delivered.
        ASSERT_TRUE(h->pumpUntil([&] { return manager->finishedCheckForUpdate(); }));
    }

    std::shared_ptr<SoftwareUpdateViewController> makePane(Mode mode) {
        // The callback that prepares a template migration is not set here; the test that counts
        // its calls fills in Services itself.
        SoftwareUpdateViewController::Services services;
        services.enrollmentClient = client;
        services.systemAdministration = h->neighbours.systemAdministration;
        services.analytics = h->neighbours.analytics;
        services.networking = h->neighbours.networking;
        auto pane = SoftwareUpdateViewController::make(manager, mode, services);
        pane->setPelwickManager(lifecycle);
        return pane;
    }

    // Puts a pane the test already holds into the flow, so the test chooses the mode itself and no
    // real item decides whether the pane runs.
    bool show(const std::shared_ptr<SoftwareUpdateViewController>& pane) {
        HXFlowItemDescriptor descriptor;
        descriptor.kind = HXFlowItemKind::MandatoryUpdate;
        descriptor.make = [pane](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<PaneItem>(pane); };
        // A deferred pane starts by itself: its buttons never come back to wait for.
        if (isDeferredMandatoryUpdateInstallation(pane->updateMode()))
            return h->show(descriptor) && h->waitForPane(SoftwareUpdateViewController::kIdentifier);
        return h->show(descriptor) && h->waitForIdlePane(SoftwareUpdateViewController::kIdentifier);
    }
    // The real item of `descriptor`, with the lifecycle manager in the state object.
    bool showItem(HXFlowItemDescriptor descriptor) {
        // Taken out before the member is replaced; calling through the descriptor would reach the
        // wrapper below again.
        auto make = descriptor.make;
        descriptor.make = [this, make](const std::shared_ptr<SetupStateManager>& state) {
            // Has to come before the item is made, because the mandatory item's descriptor makes
            // nothing for a state without a lifecycle manager.
            state->setDrummetManager(lifecycle);
            return make(state);
        };
        return h->show(descriptor);
    }

    // Reads the file anew at each call, because entries are added while a test waits. If the file
    // does not exist yet, the stream fails and the list is empty.
    std::vector<nlohmann::json> actions() const {
        std::vector<nlohmann::json> found;
        std::ifstream in(platform::actions::ActionLog::path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) found.push_back(nlohmann::json::parse(line));
        return found;
    }
    // Returns the first entry of that name in the order of the log. An entry without an action
    // field reads as an empty name and is passed over.
    std::optional<nlohmann::json> action(const std::string& name) const {
        for (const auto& entry : actions())
            if (entry.value("action", "") == name) return entry;
        return std::nullopt;
    }
    // Plays the stand-in's installation on the manual clock until it is recorded.
    bool installationRecorded() {
        // The restart is recorded after the installation, so once it is there the installation's
        // entry can be read without another wait. The default limit is 30 seconds, so a script's
        // InstallSeconds has to stay well below that.
        return tickUntil([&] { return action("restart").has_value(); });
    }
    // Moves the process clock a second at a time (the service's queues follow
    // it) until `done` holds, at most `seconds` times.
    bool tickUntil(const std::function<bool()>& done, int seconds = 30) {
        // The condition is looked at once more than there are seconds. With a limit of 3 it is
        // checked at 0, 1, 2 and 3 seconds.
        for (int second = 0; second <= seconds; ++second) {
            // Lets posted work run for up to 200 ms before the clock moves again, so a result that
            // is already due is seen at this second and not the next.
            if (h->pumpUntil(done, 200ms)) return true;
            h->driver.clock()->advance(1s);
        }
        return false;
    }
    platform::ui::OnboardingTemplateView& templateOf(PelwickViewController& pane) { return *pane.templateView(); }
    // Searches for a part of a line in everything this harness has captured. The capture belongs
    // to the harness, so after renew() the lines of the earlier round are no longer found.
    bool logged(std::string_view text) const {
        for (const auto& line : h->capture.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last: the manager, the client and the lifecycle object are
    // released while the window and the clock still exist.
    std::unique_ptr<testing_support::PaneHarness> h;
    std::shared_ptr<TokenClient> client = std::make_shared<TokenClient>();
    // Built from client, so it has to be declared after it.
    std::shared_ptr<CloudConfigurationManager> cloud = std::make_shared<CloudConfigurationManager>(client);
    // Null until checkedManager() runs. renew() does not clear it, so a test that renews has to
    // run the check again or its pane would use the manager of the earlier round.
    std::shared_ptr<SoftwareUpdateManager> manager;
    std::shared_ptr<fakes::FakeFrankenDrummetManager> lifecycle = std::make_shared<fakes::FakeFrankenDrummetManager>();
};

// The failure alert without a window: its kind, texts and buttons by mode,
// and where each answer leads.
TEST(SoftwareUpdateFailureAlertTest, KindsTextsAndAnswersByMode) {
    using Kind = SoftwareUpdateFailureKind;
    using Step = SoftwareUpdateFailureStep;
    const platform::Error power(su::kErrorDomain, su::kErrorNotEnoughPower);
    const platform::Error network(su::kErrorDomain, su::kErrorNetworkRequired);
    const platform::Error other("elsewhere", 9);
    struct Case {
        const char* name;
        platform::Error error;
        bool force, management;
        Mode mode;
        Kind kind;
        std::vector<std::string> buttons;
        // The steps expected for button codes 1000 and 1001. Rows whose alert has a single button
        // still list a second step, because stepFor() answers for the code without looking at the
        // buttons.
        Step first, second;
    };
    // The rows also settle which cause wins. A power error stays a power alert even when the
    // update is management's, and the force flag turns the unrelated error 9 into a network alert.
    // The second button follows the mode: skip when optional, back for the download, otherwise
    // shut down.
    const Case cases[] = {
        {"power, mandatory", power, false, true, Mode::Mandatory, Kind::Power, {"Continue", "Shut Down"}, Step::TryAgain, Step::ShutDown},
        {"power, optional", power, false, false, Mode::MandatoryOptional, Kind::Power, {"Continue", "Skip Update"}, Step::TryAgain, Step::SkipUpdate},
        {"management", other, false, true, Mode::ManagementRequired, Kind::Management, {"Continue"}, Step::TryAgain, Step::ShutDown},
        {"network by the service's test", network, false, false, Mode::Mandatory, Kind::Network, {"OK"}, Step::SideTripToWiFi, Step::ShutDown},
        {"network forced", other, true, false, Mode::DeferredMandatory, Kind::Network, {"OK"}, Step::SideTripToWiFi, Step::ShutDown},
        {"generic, optional", other, false, false, Mode::MandatoryOptional, Kind::Generic, {"Try Again", "Skip Update"}, Step::TryAgain, Step::SkipUpdate},
        {"generic, download", other, false, false, Mode::ForegroundDownload, Kind::Generic, {"Try Again", "Back"}, Step::TryAgain, Step::GoBack},
        {"generic, deferred", other, false, false, Mode::DeferredMandatory, Kind::Generic, {"Try Again", "Shut Down"}, Step::TryAgain, Step::ShutDown},
    };
    for (const auto& c : cases) {
        SoftwareUpdateFailureFacts facts{c.force, c.management, "15.0", "15.4"};
        const auto content = SoftwareUpdateFailureAlert::contentFor(c.error, facts, c.mode);
        EXPECT_EQ(content.kind, c.kind) << c.name;
        EXPECT_EQ(content.buttons, c.buttons) << c.name;
        EXPECT_EQ(content.firstButtonWaitsForPower, c.kind == Kind::Power) << c.name;
        EXPECT_EQ(SoftwareUpdateFailureAlert::stepFor(c.kind, c.mode, 1000), c.first) << c.name;
        EXPECT_EQ(SoftwareUpdateFailureAlert::stepFor(c.kind, c.mode, 1001), c.second) << c.name;
        // A code beyond the two buttons has to lead nowhere, whatever the kind and mode.
        EXPECT_EQ(SoftwareUpdateFailureAlert::stepFor(c.kind, c.mode, 1002), Step::Nothing) << c.name;
    }
    // A management failure with code 300 names both versions, in that order.
    const auto missing = SoftwareUpdateFailureAlert::contentFor(platform::Error(su::kErrorDomain, su::kErrorNotAvailable),
                                                               {false, true, "15.0", "15.4"}, Mode::ManagementRequired);
    EXPECT_NE(missing.informativeText.find("15.0"), std::string::npos);
    EXPECT_LT(missing.informativeText.find("15.0"), missing.informativeText.find("15.4"));
    // The missing-product alert has a mapping of its own: its first button leads to the Wi-Fi
    // pane, where a generic failure would try again.
    EXPECT_EQ(SoftwareUpdateFailureAlert::missingProductStepFor(1000), Step::SideTripToWiFi);
    EXPECT_EQ(SoftwareUpdateFailureAlert::missingProductStepFor(1001), Step::ShutDown);
}

// Each mode's title, body, Back and Update Later, and whether it starts by itself.
TEST_F(SoftwareUpdatePaneTest, ModesShowTheirTextsButtonsAndStartOnlyWhenDeferred) {
    struct Case {
        Mode mode;
        const char* title;
        const char* bodyHas;
        bool backShown, updateLater, startsAtOnce;
    };
    // The foreground download shares its title with the deferred installation but keeps Back and
    // waits for Next. The deferred installation is the only row without Back and the only one that
    // starts at once.
    const Case cases[] = {
        {Mode::Mandatory, "Software Update Required", "is required", true, false, false},
        {Mode::MandatoryOptional, "Software Update Required", "install it now or later", true, true, false},
        {Mode::ManagementRequired, "Software Update Required", "is required", true, false, false},
        {Mode::DeferredMandatory, "Finishing the Required Update", "restarts when it is done", false, false, true},
        {Mode::ForegroundDownload, "Finishing the Required Update", "downloading now", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Each mode needs a fresh capture, or the start line written in the deferred round would
        // still be found in the download round after it.
        renew();
        script(Value::dictionary({{"MandatoryProducts", Value::array({product("Kivora Ostrel 15.4")})},
                                  {"InstallSeconds", 3}}));
        checkedManager();
        auto pane = makePane(c.mode);
        ASSERT_TRUE(show(pane));
        EXPECT_EQ(templateOf(*pane).title.get(), c.title);
        EXPECT_NE(templateOf(*pane).bodyText.get().find(c.bodyHas), std::string::npos) << templateOf(*pane).bodyText.get();
        EXPECT_EQ(h->driver.isShown(testing_support::PaneHarness::kBackButton), c.backShown);
        EXPECT_EQ(h->driver.isShown(SoftwareUpdateViewController::kUpdateLaterButton), c.updateLater);
        // One second of the scripted three, so an installation that started by itself is still
        // running when the progress is read.
        h->driver.advance(1s);
        h->settle();
        EXPECT_EQ(pane->isShowingProgress(), c.startsAtOnce);
        EXPECT_EQ(logged("Beginning deferred mandatory update immediately"), c.startsAtOnce);
        if (c.startsAtOnce) {
            // A second appearance does not start again.
            pane->willBecomeVisible();
            h->settle();
            // Counts the lines, because logged() cannot tell one start from two.
            std::size_t starts = 0;
            for (const auto& line : h->capture.texts())
                starts += line.find("Beginning deferred mandatory update immediately") != std::string::npos;
            EXPECT_EQ(starts, 1u);
        }
    }
}

// The product's own text becomes the body; in a deferred mode the deferred
// body stays and the made text goes under it.
TEST_F(SoftwareUpdatePaneTest, TheBodyFieldHoldsWhatTheTemplateDoesNot) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("P", {{"documentationBody", "Fixes."}})})}}));
    checkedManager();
    auto mandatory = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(mandatory));
    EXPECT_EQ(templateOf(*mandatory).bodyText.get(), "Fixes.");
    // The field stays empty because the template's body already shows the product's text, which
    // would otherwise appear twice.
    EXPECT_EQ(h->driver.text(SoftwareUpdateViewController::kMandatoryUpdateTextField), "");

    auto deferred = makePane(Mode::DeferredMandatory);
    // Called directly, since this pane is not put into the window. That is also why the field is
    // looked up in the pane's own view.
    deferred->willBecomeVisible();
    EXPECT_NE(templateOf(*deferred).bodyText.get().find("restarts"), std::string::npos);
    auto* details = dynamic_cast<platform::ui::TextField*>(
        h->driver.findIn(*deferred->sharedView(), SoftwareUpdateViewController::kMandatoryUpdateTextField));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->stringValue.get(), "Fixes.");
}

// Next installs the product: the bar rises on the service's clock, the
// installation is recorded with its options and no credential, then the
// restart; the lifecycle manager lets setup quit for the update.
TEST_F(SoftwareUpdatePaneTest, NextInstallsWithTheTokenAndShowsProgressUntilTheRestart) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("Kivora Ostrel 15.4")})},
                              {"InstallSeconds", 6}}));
    checkedManager();
    client->token = "bootstrap-secret";
    ASSERT_TRUE(showItem(MandatoryUpdateFlowItem::descriptor()));
    ASSERT_TRUE(h->waitForIdlePane(SoftwareUpdateViewController::kIdentifier));
    ASSERT_TRUE(h->press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(h->waitForCompletions(1));
    EXPECT_EQ(h->completion(), Action::KeepButtonsDisabledAndHideSpinner);
    auto* bar = h->driver.find<platform::ui::ProgressIndicator>(SoftwareUpdateViewController::kProgressBar);
    ASSERT_NE(bar, nullptr);
    // The bar begins without a definite value, so its number is worth reading only after this
    // turns.
    ASSERT_TRUE(h->pumpUntil([&] { return !bar->indeterminate.get(); }));
    // The value read as a screen reader would, a second at a time: it rises.
    std::vector<double> seen;
    ASSERT_TRUE(tickUntil(
        [&] {
            const double value = bar->doubleValue.get();
            // Keeps a value only when it differs from the one before, so three entries mean that
            // the bar really moved twice.
            if (seen.empty() || value != seen.back()) seen.push_back(value);
            return seen.size() >= 3;
        },
        6));
    // Repeats were left out above, so being sorted here means that each value is greater than the
    // last.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_TRUE(installationRecorded());

    auto install = action("softwareUpdateInstall");
    ASSERT_TRUE(install);
    EXPECT_EQ((*install)["product"], "Kivora Ostrel 15.4");
    EXPECT_EQ((*install)["authorisedBy"], "bootstrapToken");
    EXPECT_EQ((*install)["options"]["Foreground"], true);
    EXPECT_EQ((*install)["options"]["SkipRestartCountdownNotification"], true);
    // Reads the log as plain text and not as entries, so the token would be found under any key or
    // inside any value.
    std::ifstream raw(platform::actions::ActionLog::path());
    const std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("bootstrap-secret"), std::string::npos);
    for (const auto& line : h->capture.texts()) EXPECT_EQ(line.find("bootstrap-secret"), std::string::npos) << line;
    ASSERT_TRUE(h->pumpUntil([&] { return lifecycle->isQuittingForSU(); }));
    EXPECT_TRUE(h->neighbours.analytics->calls.contains("noteUserPerformedDrummetUpdate 2"));
    {
        std::lock_guard lock(client->mutex);
        // front() on an empty vector is undefined, so this has to be a fatal check.
        ASSERT_FALSE(client->asked.empty());
        EXPECT_TRUE(client->asked.front().find("SkipLocalPolicyUpdate")->truthValue());
    }
    EXPECT_FALSE(std::dynamic_pointer_cast<SoftwareUpdateViewController>(h->pane())->hasBootstrapToken())
        << "the token is dropped once the installation began";
}

// A computer registered for automatic enrollment starts the management
// update after 60 seconds: plural text, singular at 1, then Next by itself.
TEST_F(SoftwareUpdatePaneTest, TheManagementCountdownPressesNextAfterSixtySeconds) {
    script(Value::dictionary({{"AvailableProducts",
                               Value::array({product("Managed", {{"productMarketingVersion", "15.4"},
                                                                 {"productBuildVersion", "24E248"}})})},
                              {"InstallSeconds", 2}}));
    managementFlag();
    platform::enrollment::EnrollmentDeviceFacts facts;
    facts.registeredForZelt = 1;
    // The device facts have to be in place before the item is shown, since the registration is
    // what brings the countdown.
    client->facts = facts;
    checkedManager();
    // No build is given, so the marketing version alone has to pick the product.
    manager->prepareMDMUpdate("15.4", std::nullopt);
    ASSERT_TRUE(showItem(MDMUpdateFlowItem::descriptor()));
    ASSERT_TRUE(h->waitForIdlePane(SoftwareUpdateViewController::kIdentifier));
    auto pane = std::dynamic_pointer_cast<SoftwareUpdateViewController>(h->pane());
    EXPECT_EQ(pane->updateMode(), Mode::ManagementRequired);
    EXPECT_EQ(h->driver.text(SoftwareUpdateViewController::kAutoUpdateTextField), "The update will begin in 60 seconds.");
    // 60 less 59 leaves 1, which is where the text turns to the singular. Nothing may have started
    // yet.
    h->driver.advance(59s);
    EXPECT_EQ(h->driver.text(SoftwareUpdateViewController::kAutoUpdateTextField), "The update will begin in 1 second.");
    EXPECT_FALSE(pane->isShowingProgress());
    // The sixtieth second starts the update without a press, so the completion below can only come
    // from the countdown.
    h->driver.advance(1s);
    ASSERT_TRUE(h->waitForCompletions(1));
    EXPECT_EQ(h->completion(), Action::KeepButtonsDisabledAndHideSpinner) << "Next keeps the buttons disabled";
    ASSERT_TRUE(installationRecorded());
    auto install = action("softwareUpdateInstall");
    EXPECT_EQ((*install)["product"], "Managed");
    EXPECT_EQ((*install)["options"]["InitiatedByMDM"], true);
    EXPECT_EQ((*install)["options"]["InitiatingClient"], 4);
    EXPECT_TRUE(logged("Starting Software Update for Product Marketing Version: 15.4"));
}

// Update Later and the failure alert's skip both move on; the skip keeps the
// mandatory item from running again.
TEST_F(SoftwareUpdatePaneTest, AnOptionalUpdateIsPostponedByUpdateLaterOrTheAlertsSkip) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M", {{"mandatoryUpdateOptional", true}})})},
                              {"Errors", Value::dictionary({{"Install", 7}})},
                              {"InstallSeconds", 1}}));
    checkedManager();
    ASSERT_TRUE(show(makePane(Mode::MandatoryOptional)));
    ASSERT_TRUE(h->press(SoftwareUpdateViewController::kUpdateLaterButton));
    ASSERT_TRUE(h->waitForCompletions(1));
    EXPECT_EQ(h->completion(), Action::Forward);
    EXPECT_TRUE(h->neighbours.analytics->calls.contains("noteOptionalMandatoryUpdateSkipped 1"));

    // Completions and captured lines belong to the harness, so the second way out starts with none
    // of the first one's.
    renew();
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M", {{"mandatoryUpdateOptional", true}})})},
                              {"Errors", Value::dictionary({{"Install", 7}})},
                              {"InstallSeconds", 1}}));
    checkedManager();
    auto pane = makePane(Mode::MandatoryOptional);
    ASSERT_TRUE(show(pane));
    ASSERT_TRUE(h->press(testing_support::PaneHarness::kContinueButton));
    // The installation takes a second and then fails with code 7, so the clock has to be moved
    // before there is an alert to answer.
    ASSERT_TRUE(tickUntil([&] { return pane->suErrorAlert() != nullptr; }));
    ASSERT_TRUE(h->press("Skip Update"));
    EXPECT_TRUE(h->driver.waitUntil([&] { return manager->didSkipSU(); }));
    // Starts as true, so an item that never replies fails the test as surely as one that says yes.
    bool runs = true;
    MandatoryUpdateFlowItem item(h->state);
    item.needsToRun([&](bool answer) { runs = answer; });
    EXPECT_FALSE(runs);
}

// Not enough power on a portable computer: Continue waits for mains power,
// which the machine's scripted change brings; Continue then installs.
TEST_F(SoftwareUpdatePaneTest, ThePowerAlertsContinueWaitsForMainsPower) {
    write("/var/lib/arvenel/services/power.plist",
          Value::dictionary({{"Battery", Value::dictionary({{"ExternalPower", false}, {"Charge", 40}})},
                             {"Changes", Value::array({Value::dictionary(
                                             {{"AfterSeconds", 5},
                                              {"Battery", Value::dictionary({{"ExternalPower", true}})}})})}}));
    // Only the first attempt fails, with the code that brings the power alert, so the attempt made
    // by Continue can succeed.
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M")})},
                              {"Errors", Value::dictionary({{"Install", 101}})},
                              {"InstallFailures", 1},
                              {"InstallSeconds", 1}}));
    checkedManager();
    auto pane = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(pane));
    ASSERT_TRUE(h->press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(tickUntil([&] { return pane->suErrorAlert() != nullptr; }));
    // A reference into the alert, valid only as long as the alert exists. It is not used again
    // after Continue is pressed.
    auto& continueButton = *pane->suErrorAlert()->buttons().front();
    EXPECT_EQ(pane->suErrorAlert()->messageText(), "Connect to Power");
    EXPECT_FALSE(continueButton.enabled.get());
    EXPECT_TRUE(pane->isMonitoringPowerStatus());
    // Four seconds fall short of the scripted five, so Continue has to be disabled still. The wait
    // after that allows up to three more.
    for (int second = 0; second < 4; ++second) h->driver.clock()->advance(1s);
    // Delivers whatever is queued, so a button enabled too early would show here.
    h->drain();
    EXPECT_FALSE(continueButton.enabled.get());
    ASSERT_TRUE(tickUntil([&] { return continueButton.enabled.get(); }, 3));
    ASSERT_TRUE(h->press("Continue"));
    EXPECT_TRUE(installationRecorded());
    EXPECT_TRUE(logged("Primary alert button pressed, trying update again"));
}

// Shown while already on mains power, the power alert's Continue is enabled at once.
TEST_F(SoftwareUpdatePaneTest, ThePowerAlertOnMainsPowerIsReadyAtOnce) {
    write("/var/lib/arvenel/services/power.plist",
          Value::dictionary({{"Battery", Value::dictionary({{"ExternalPower", true}})}}));
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}));
    checkedManager();
    auto pane = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(pane));
    // Raised directly, without an installation. No power change is scripted, so an enabled button
    // can only come from the state found when the alert was put up.
    pane->presentFailureAlertForError(platform::Error(su::kErrorDomain, su::kErrorNotEnoughPower));
    ASSERT_TRUE(pane->suErrorAlert());
    EXPECT_TRUE(pane->suErrorAlert()->buttons().front()->enabled.get());
}

// Nothing to install: the missing-product alert; its second button shuts down.
TEST_F(SoftwareUpdatePaneTest, NextWithNothingToInstallOffersWiFiOrShutDown) {
    script(Value::dictionary());
    checkedManager();
    auto pane = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(pane));
    ASSERT_TRUE(h->press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(h->driver.waitUntil([&] { return pane->suErrorAlert() != nullptr; }));
    EXPECT_FALSE(pane->isShowingProgress());
    EXPECT_EQ(h->completions(), 0u) << "the handler answered no";
    ASSERT_TRUE(h->press("Shut Down"));
    // The fake records the request, so the machine running the tests is not turned off.
    EXPECT_TRUE(h->neighbours.systemAdministration->waitForCall("shutdown"));
    EXPECT_TRUE(h->driver.waitUntil([&] { return logged("Shutdown: "); }));
}

// A deferred installation without a token uses the administrator's uid and
// password: the uid is an option, the password never written anywhere, and
// the pane drops it once the installation began.
TEST_F(SoftwareUpdatePaneTest, ADeferredInstallationWithoutATokenUsesTheAdministratorsCredentials) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("Deferred")})}, {"InstallSeconds", 1}}));
    checkedManager();
    auto pane = makePane(Mode::DeferredMandatory);
    // Uid and password have to be set before show(), because a deferred pane begins as soon as it
    // appears.
    pane->setTargetUID(501);
    pane->setAdminPassword(platform::Secret("admin-secret"));
    ASSERT_TRUE(show(pane));
    ASSERT_TRUE(installationRecorded());
    auto install = action("softwareUpdateInstall");
    EXPECT_EQ((*install)["options"]["UserID"], 501);
    EXPECT_EQ((*install)["authorisedBy"], "password");
    std::ifstream raw(platform::actions::ActionLog::path());
    const std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("admin-secret"), std::string::npos);
    for (const auto& line : h->capture.texts()) EXPECT_EQ(line.find("admin-secret"), std::string::npos) << line;
    EXPECT_FALSE(pane->hasAdminPassword());
    // Holds in either of two ways: the flag was cleared, or the manager does not require a
    // deferred update and there was nothing to clear.
    EXPECT_TRUE(h->neighbours.systemAdministration->calls.contains("clearForceDeferredMandatoryUpdateDebugFlag") ||
                !manager->requiresDeferredMandatoryUpdate());
}

// Neither token nor credentials, and nobody to ask: the failure alert
// shows and the buttons come back.
TEST_F(SoftwareUpdatePaneTest, ADeferredInstallationWithNoCredentialAtAllShowsTheFailure) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("Deferred")})}}));
    checkedManager();
    auto pane = makePane(Mode::DeferredMandatory);
    // A uid without a password is not enough to authorise anything. After the failure it is reset
    // too, so a later attempt does not start from half a credential.
    pane->setTargetUID(501);
    pane->setPreLoginTasksManager(h->neighbours.prelogin);
    ASSERT_TRUE(show(pane));
    ASSERT_TRUE(tickUntil([&] { return pane->suErrorAlert() != nullptr; }));
    EXPECT_TRUE(logged("Prompting the user for admin credentials"));
    EXPECT_TRUE(logged("Failed to prepare for deferred mandatory update. No UID or password."));
    EXPECT_EQ(pane->targetUID(), SoftwareUpdateViewController::kInvalidUID);
    // No entry of this name means that the attempt ended before the service was asked to install.
    EXPECT_FALSE(action("softwareUpdateInstall"));
}

// The countdown's number reads in the person's own digits, never grouped.
TEST(SoftwareUpdateCountdownTextTest, TheSecondsReadInTheLocalesDigits) {
    // This test has no fixture to prepare the string table, so it sets the root itself.
    platform::StringTable::setResourceRoot(ARVENEL_SOURCE_DIR "/resources");
    struct Case {
        const char* locale;
        std::int64_t seconds;
        std::string expected;
    };
    // 0 takes the singular text for 1, so the countdown never reads as 0 seconds. Only the digits
    // follow the locale, while the sentence stays English: for 60, ar_EG gives the Arabic-Indic
    // digits six and zero, and the numbers keyword in the last row gives the Devanagari four and
    // two for 42.
    const Case cases[] = {
        {"en_US", 60, "The update will begin in 60 seconds."},
        {"en_US", 2, "The update will begin in 2 seconds."},
        {"en_US", 1, "The update will begin in 1 second."},
        {"en_US", 0, "The update will begin in 1 second."},
        {"ar_EG", 60, "The update will begin in \u0666\u0660 seconds."},
        {"hi_IN@numbers=deva", 42, "The update will begin in \u096A\u0968 seconds."},
    };
    for (const auto& c : cases) {
        platform::locale::LanguageInfo::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(SoftwareUpdateViewController::autoInstallAlertMessageForTimeRemaining(c.seconds), c.expected)
            << c.locale << " " << c.seconds;
    }
    // The locale is process-wide, so the last row's choice would otherwise reach the tests that
    // run after this one.
    platform::locale::LanguageInfo::setCurrentLocaleIdentifier({});
}

// The product's icon, when the toolkit knows its name, stands for the product.
TEST_F(SoftwareUpdatePaneTest, TheLogoIsTheProductsIcon) {
    // The image is registered with this window's application, so it has to be done before the pane
    // looks the name up, and renew() loses it again.
    h->driver.app().images().registerImage("UpdateIcon", platform::ui::Image::symbol("UpdateIcon", "\u2B07"));
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("Kivora Ostrel 15.4", {{"iconName", "UpdateIcon"}})})}}));
    checkedManager();
    auto pane = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(pane));
    auto* logo = dynamic_cast<platform::ui::ImageView*>(h->driver.findIn(*pane->sharedView(), SoftwareUpdateViewController::kLogoView));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->image.get().symbolName(), "UpdateIcon");
    // The icon carries no text, so the product's title has to be its label for a screen reader.
    EXPECT_EQ(logo->accessibilityLabel.get(), "Kivora Ostrel 15.4");

    // A name nobody knows leaves the logo empty.
    renew();
    // The catalogue supplies this name. One that looks like a path has to end as an empty image,
    // not as a file that was opened.
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("P", {{"iconName", "../../etc/passwd"}})})}}));
    checkedManager();
    auto unknown = makePane(Mode::Mandatory);
    ASSERT_TRUE(show(unknown));
    auto* empty = dynamic_cast<platform::ui::ImageView*>(h->driver.findIn(*unknown->sharedView(), SoftwareUpdateViewController::kLogoView));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->image.get().isNull());
}

// Only the deferred installation that follows a transfer asks the migration
// framework to prepare the template migration, once the installation started.
TEST_F(SoftwareUpdatePaneTest, OnlyTheTemplateMigrationModeAsksForThePreparation) {
    for (const Mode mode : {Mode::DeferredMandatory, Mode::DeferredMandatoryWithTemplateMigration}) {
        SCOPED_TRACE(static_cast<int>(mode));
        renew();
        script(Value::dictionary({{"MandatoryProducts", Value::array({product("Deferred")})}, {"InstallSeconds", 1}}));
        checkedManager();
        client->token = "bootstrap-secret";
        // The callback holds its own share of the counter, so it stays valid if the pane outlives
        // this round. It is atomic so that the callback may run on another thread.
        auto preparations = std::make_shared<std::atomic<int>>(0);
        // Filled in by hand because makePane() does not set the callback under test.
        SoftwareUpdateViewController::Services services;
        services.enrollmentClient = client;
        services.prepareShoveAndTemplateMigration = [preparations] { ++*preparations; };
        auto pane = SoftwareUpdateViewController::make(manager, mode, services);
        pane->setPelwickManager(lifecycle);
        pane->setPreLoginTasksManager(h->neighbours.prelogin);
        ASSERT_TRUE(show(pane));
        ASSERT_TRUE(installationRecorded());
        const int expected = mode == Mode::DeferredMandatoryWithTemplateMigration ? 1 : 0;
        // Read only after the restart was recorded, so a request that goes with the start of the
        // installation has been counted by then.
        EXPECT_EQ(preparations->load(), expected);
        EXPECT_EQ(logged("Calling prepare to shove and run template migration"), expected == 1);
        EXPECT_EQ((*action("softwareUpdateInstall"))["authorisedBy"], "bootstrapToken");
    }
}

// The administrator a transfer brought in authorises a deferred installation
// without a token when that account is here; credentials naming nobody are
// dropped and the person is asked instead.
TEST_F(SoftwareUpdatePaneTest, TheTransfersAdministratorAuthorisesADeferredInstallation) {
    struct Case {
        const char* name;
        bool found;
    };
    // The loop below adds ada to the user database in both rounds. The round for ghost therefore
    // fails because of the name and not because the database is empty.
    for (const Case c : {Case{"ada", true}, Case{"ghost", false}}) {
        SCOPED_TRACE(c.name);
        renew();
        script(Value::dictionary({{"MandatoryProducts", Value::array({product("Deferred")})}, {"InstallSeconds", 1}}));
        checkedManager();
        {
            // The block ends the transaction before the pane is shown, so the lookup finds the
            // committed record and no open transaction.
            auto transaction = platform::directory::UserDatabase::begin();
            ASSERT_TRUE(transaction);
            platform::directory::UserRecord ada;
            ada.shortName = "ada";
            ada.fullName = "Ada Quill";
            ada.uid = 502;
            ada.gid = 20;
            ada.home = "/home/ada";
            ada.administrator = true;
            transaction->records().push_back(ada);
            ASSERT_TRUE(transaction->commit());
        }
        // The transfer's name and password go to the manager and not to the pane, and before
        // show(), since the pane looks for credentials as soon as it starts.
        manager->setMigrationAdminUsername(std::string(c.name));
        manager->setMigrationAdminPassword(platform::Secret("migrated-secret"));
        auto pane = makePane(Mode::DeferredMandatory);
        pane->setPreLoginTasksManager(h->neighbours.prelogin);
        ASSERT_TRUE(show(pane));
        if (c.found) {
            ASSERT_TRUE(installationRecorded());
            auto install = action("softwareUpdateInstall");
            // 502 is the uid of ada's record; the test gave the pane only a name, so the uid has
            // to come from the lookup.
            EXPECT_EQ((*install)["options"]["UserID"], 502);
            EXPECT_EQ((*install)["authorisedBy"], "password");
            EXPECT_FALSE(logged("Prompting the user for admin credentials"));
            EXPECT_TRUE(manager->migrationAdminUsername()) << "the manager keeps them for a retry";
        } else {
            ASSERT_TRUE(tickUntil([&] { return pane->suErrorAlert() != nullptr; }));
            EXPECT_TRUE(logged("Unable to find a user using migration admin credentials"));
            EXPECT_TRUE(logged("Prompting the user for admin credentials"));
            // Credentials that match nobody are removed from the manager as well, so a second
            // attempt does not try them again.
            EXPECT_FALSE(manager->migrationAdminUsername());
            EXPECT_FALSE(manager->migrationAdminPassword());
            EXPECT_FALSE(action("softwareUpdateInstall"));
        }
        EXPECT_TRUE(logged(std::string("Using migration admin credentials to start software update for username: ") + c.name));
        // Checked in both rounds, since the failing path writes log lines of its own that could
        // carry the password.
        for (const auto& line : h->capture.texts()) EXPECT_EQ(line.find("migrated-secret"), std::string::npos) << line;
        std::ifstream raw(platform::actions::ActionLog::path());
        const std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all.find("migrated-secret"), std::string::npos);
    }
}

// Whether each item runs, by what the update check found, and how it completes.
TEST_F(SoftwareUpdatePaneTest, TheItemsRunForWhatTheCheckFoundAndKeepThePaneAfterNext) {
    struct Case {
        const char* name;
        Value facts;
        bool managementVersion;
        bool mandatoryRuns, managementRuns;
    };
    const Case cases[] = {
        {"nothing found", Value::dictionary(), false, false, false},
        {"mandatory", Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}), false, true, false},
        {"management version", Value::dictionary({{"AvailableProducts", Value::array({product("A", {{"productMarketingVersion", "15.4"}})})}}),
         true, false, true},
    };
    // On for every row, so where the management item stays away the reason is the missing version
    // and not the flag.
    managementFlag();
    for (const auto& c : cases) {
        // No renew() here: each round rewrites the script and makes a new manager, which is enough
        // because only the items are asked.
        script(c.facts);
        checkedManager();
        // Preparing a version also makes requiresMandatoryUpdate() true, yet the mandatory item
        // must not run in that row; the management item takes the update, so the person does not
        // see two panes for it.
        if (c.managementVersion) manager->prepareMDMUpdate("15.4", std::nullopt);
        // The factories hand over the fixture's manager, so the state has to be made after
        // checkedManager().
        auto state = h->neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        state->setDrummetManager(lifecycle);
        MandatoryUpdateFlowItem mandatory(state);
        MDMUpdateFlowItem management(state);
        // Empty until an item replies, so an item that stays silent matches neither expected
        // value.
        std::optional<bool> mandatoryRuns, managementRuns;
        mandatory.needsToRun([&](bool runs) { mandatoryRuns = runs; });
        management.needsToRun([&](bool runs) { managementRuns = runs; });
        EXPECT_EQ(mandatoryRuns, c.mandatoryRuns) << c.name;
        EXPECT_EQ(managementRuns, c.managementRuns) << c.name;
    }
    // A second state without a lifecycle manager, used first to show that no item is made and then
    // completed with one for the rows below.
    auto state = h->neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    EXPECT_FALSE(MandatoryUpdateFlowItem::descriptor().make(state)) << "no lifecycle manager, no item";
    state->setDrummetManager(lifecycle);
    // Both items go through the same rows, so they have to answer every button alike.
    for (const auto& item : {MandatoryUpdateFlowItem::descriptor().make(state), MDMUpdateFlowItem::descriptor().make(state)}) {
        const std::pair<Nav, Action> rows[] = {{Nav::Next, Action::KeepButtonsDisabledAndHideSpinner},
                                               {Nav::Alternate, Action::Forward},
                                               {Nav::Cancel, Action::Forward},
                                               {Nav::Back, Action::Back}};
        for (const auto& [navigation, expected] : rows) {
            int replies = 0;
            item->flowItemCompleted(navigation, [&](Action action) {
                ++replies;
                EXPECT_EQ(action, expected);
            });
            EXPECT_EQ(replies, 1);
        }
    }
    // Looked for once, after both items have completed, so it shows that the advertising was ended
    // but not by which of them.
    EXPECT_TRUE(h->neighbours.proximitySetup->calls.contains("endAdvertisingProximitySetup"));
}

}  // namespace

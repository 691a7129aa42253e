/*
 * Surrounds the hub with objects that a test can steer and inspect without a daemon. The test
 * drives the hub through the button actions stored in Buttons, and the hub in turn calls TestPane
 * objects, which look up their answers in a PaneScript at the moment they are asked. The fakes run
 * completion callbacks before returning, so an answer needs no waiting; the exceptions are a key
 * bag on hold and a source check with no scripted answer, whose callbacks are kept for the test to
 * run. Calls are recorded as short strings, so a test can compare both their content and their
 * order. The host and the scanner point weakly at the hub's side and so never keep it alive.
 */
#pragma once
// A test host, test pane controllers and fakes of the migration framework
// for the migration hub's tests. The host puts the hub's page in a real
// window of the in-memory toolkit, as the migration pane does, and records
// every button setting and call; the panes do what each test's script says.

#include "flow/neighbours/MigrationPanes.h"
#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"
#include "migration/hub/MigrationHubHost.h"
#include "migration/hub/MigrationHubServices.h"
#include "migration/hub/WelcomeController.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/Window.h"
#include "support/CallRecorder.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeMigrationStateManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <fmt/format.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace hubtests {

// What a test pane does when the hub asks it.
struct PaneScript {
    // Returned by pressedLeftButton() after the press has been recorded, so a test can check the
    // press whichever answer it scripts.
    bool leftAnswer = true;
    bool canProceed = true;
    bool collectingPasswords = false;
    bool progressDone = true;
    // Empty unless a test sets it. It is read when the hub asks, so setting it just before
    // pressing Next is early enough, as reach() does for the Customize pane.
    std::optional<platform::Value> finalSystem;
    std::optional<platform::Value> pairedSystem;
    // The source check's answer; nothing keeps the callback for the test.
    std::optional<std::uint64_t> sourceCheck = 0;
    // Filled only when sourceCheck is empty; the test calls it later with the result it wants. A
    // second unanswered check replaces the first callback.
    std::function<void(std::uint64_t)> heldSourceCheck;
};

// Holds references to its script and recorder, so both must outlive the pane. Requests are
// recorded, while plain queries such as canProceed() are not, so the number of times the hub asks
// them does not disturb an expected call list.
class TestPane final : public MigrationPaneController {
public:
    TestPane(MigrationPaneID id, PaneScript& script, testing_support::CallRecorder& calls,
             const MigrationPaneCreation& creation)
        : id_(id), script_(script), calls_(calls), view_(std::make_shared<platform::ui::View>()) {
        // The identifier carries the pane's number, so a pane with ID 3 can be found as
        // "TestPane3".
        view_->accessibilityIdentifier.set(fmt::format("TestPane{}", id));
        view_->accessibilityLabel.set(PaneIdentifiersTransformer::nameForPaneID(id));
        // Records "make 3" for a pane with ID 3 created without a system; with one, a space and
        // the system's description follow.
        calls_.add(fmt::format("make {}{}", id, creation.system ? " " + creation.system->description() : ""));
    }
    MigrationPaneID paneID() const override { return id_; }
    // Claims every operation, so the hub never finds one missing on a test pane.
    bool implements(MigrationPaneOperation) const override { return true; }
    std::shared_ptr<platform::ui::View> view() override { return view_; }
    void exitingThisPane() override { record("exitingThisPane"); }
    bool pressedLeftButton() override {
        record("pressedLeftButton");
        return script_.leftAnswer;
    }
    void pressedRightButton() override { record("pressedRightButton"); }
    void pressedAlternateButton() override { record("pressedAlternateButton"); }
    bool canProceed() override { return script_.canProceed; }
    bool isCollectingPasswords() override { return script_.collectingPasswords; }
    void submitRequest() override { record("submitRequest"); }
    void displayAlertForLosingSourceDisk(bool lost) override { record(fmt::format("lostSourceDisk {}", lost)); }
    std::optional<platform::Value> finalSystemSelected() const override { return script_.finalSystem; }
    std::optional<platform::Value> pairedSystem() const override { return script_.pairedSystem; }
    bool progressDone() override { return script_.progressDone; }
    void displayReconfirmQuitAlert() override { record("displayReconfirmQuitAlert"); }
    void displayConnectionDetailsSheet() override { record("displayConnectionDetailsSheet"); }
    void getErrorForCanThisKivoBeAValidSource(std::function<void(std::uint64_t)> callback) override {
        record("sourceCheck");
        // Tests whether an answer is present, not its value: the default 0 is an answer and is
        // passed on at once, while an empty optional holds the callback back.
        if (script_.sourceCheck)
            callback(*script_.sourceCheck);
        else
            script_.heldSourceCheck = std::move(callback);
    }
    void restartNow() override { record("restartNow"); }
    std::string titleText() const override { return "Your data has moved"; }
    std::string bodyText() const override { return "Everything came over."; }
    std::string titleSymbol() const override { return "checkmark.circle"; }

private:
    // Prefixes the pane's ID, as in "pane 3 submitRequest", because panes share one recorder and
    // the order of calls across them matters.
    void record(const std::string& what) { calls_.add(fmt::format("pane {} {}", id_, what)); }
    MigrationPaneID id_;
    PaneScript& script_;
    testing_support::CallRecorder& calls_;
    std::shared_ptr<platform::ui::View> view_;
};

// The host's bottom buttons as the hub last set them.
struct Buttons {
    std::string cancelTitle;
    bool cancelHidden = true;
    // Empty until the hub sets it, as are the other actions; the fixture's click() fails the test
    // on an empty one.
    MigrationHubHost::ButtonAction cancelAction;
    std::string alternateTitle;
    bool alternateHidden = true;
    bool alternateEnabled = true;
    MigrationHubHost::ButtonAction alternateAction;
    bool previousEnabled = false;
    MigrationHubHost::ButtonAction previousAction;
    bool nextEnabled = false;
    std::string nextTitle;
    MigrationHubHost::ButtonAction nextAction;
};

// Keeps button settings as state and other requests as recorded calls. Requests such as
// quitMigration() or restart() have no further effect, so the test can go on and look at the hub
// afterwards.
class TestHost final : public MigrationHubHost {
public:
    TestHost() : window_(std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled)) {
        window_->makeKeyAndOrderFront();
    }
    // Set by the fixture after the hub is made, since the hub needs the host first. It is weak
    // because the fixture owns the hub.
    std::weak_ptr<WelcomeController> hub;
    Buttons buttons;
    testing_support::CallRecorder calls;

    // Records the call even when no hub is set; with one, it replaces the window's content with
    // the hub's current template view.
    void secondPartyHasNewTemplate() override {
        calls.add("secondPartyHasNewTemplate");
        if (auto h = hub.lock()) window_->setContentView(h->templateView());
    }
    // The button setters overwrite the last value and add nothing to calls, so only the latest
    // setting can be checked.
    void setAssistantCancelButtonTitle(const std::string& title) override { buttons.cancelTitle = title; }
    void setAssistantCancelButtonHidden(bool hidden) override { buttons.cancelHidden = hidden; }
    void setAssistantCancelButtonAction(ButtonAction action) override { buttons.cancelAction = std::move(action); }
    void setAssistantAlternateButtonTitle(const std::string& title) override { buttons.alternateTitle = title; }
    void setAssistantAlternateButtonHidden(bool hidden) override { buttons.alternateHidden = hidden; }
    void setAssistantAlternateButtonAction(ButtonAction action) override { buttons.alternateAction = std::move(action); }
    void setAssistantAlternateButtonEnabled(bool enabled) override { buttons.alternateEnabled = enabled; }
    void setAssistantPreviousButtonEnabled(bool enabled) override { buttons.previousEnabled = enabled; }
    void setAssistantPreviousButtonAction(ButtonAction action) override { buttons.previousAction = std::move(action); }
    void setAssistantNextButtonEnabled(bool enabled) override { buttons.nextEnabled = enabled; }
    void setAssistantNextButtonTitle(const std::string& title) override { buttons.nextTitle = title; }
    void setAssistantNextButtonAction(ButtonAction action) override { buttons.nextAction = std::move(action); }
    void quitMigration() override { calls.add("quitMigration"); }
    // The kind is part of the entry, so kind 2 gives "sideTripTo 2".
    void sideTripTo(std::uint64_t kind) override { calls.add(fmt::format("sideTripTo {}", kind)); }
    void acquirePowerAssertions() override { calls.add("acquirePowerAssertions"); }
    void releasePowerAssertions() override { calls.add("releasePowerAssertions"); }
    void goToPreviousPane() override { calls.add("goToPreviousPane"); }
    void goToNextPane() override { calls.add("goToNextPane"); }
    void prepareForPostMigrationDeferredMandatoryUpdate() override {
        calls.add("prepareForPostMigrationDeferredMandatoryUpdate");
    }
    void writeCookiesBeforeUpdating() override { calls.add("writeCookiesBeforeUpdating"); }
    void revertCookiesWrittenPreemptivelyBeforeUpdating() override {
        calls.add("revertCookiesWrittenPreemptivelyBeforeUpdating");
    }
    void writeCookiesBeforeRestarting() override { calls.add("writeCookiesBeforeRestarting"); }
    void enrollInBetaProgram(std::int64_t program) override { calls.add(fmt::format("enrollInBetaProgram {}", program)); }
    void restart() override { calls.add("restart"); }
    // The host keeps ownership; the pointer is good only as long as the host lives.
    platform::ui::Window* window() override { return window_.get(); }

private:
    std::shared_ptr<platform::ui::Window> window_;
};

// Answers from public fields read at each call, so changing a field affects the next question but
// not values the hub has already taken.
class FakeProgressClient final : public MigrationProgressClientProtocol {
public:
    MigrationProgressValues values;
    std::uint32_t requestState = 0;
    platform::Array incompatible;
    bool newPairing = false;
    // What the engine-done test answers.
    bool engineDone = false;
    // Handed over together with the findings whether engineDone is true or false.
    std::uint32_t engineDoneState = 4;
    // Starts as an empty array rather than an empty Value, so the hub receives a list with nothing
    // in it.
    platform::Value engineDoneFindings = platform::Value(platform::Array{});
    testing_support::CallRecorder calls;

    void currentValues(std::function<void(MigrationProgressValues)> done) override {
        calls.add("currentValues");
        done(values);
    }
    void currentRequestState(std::function<void(std::uint32_t)> done) override {
        calls.add("currentRequestState");
        done(requestState);
    }
    void removeAbandonedBackups() override { calls.add("removeAbandonedBackups"); }
    void acknowledgeCompletion() override { calls.add("acknowledgeCompletion"); }
    void cancelCurrentRequest(std::function<void(bool)> done) override {
        calls.add("cancelCurrentRequest");
        // Cancelling succeeds each time; no field scripts a failure.
        done(true);
    }
    void incompatibleApplications(std::function<void(platform::Array)> done) override {
        calls.add("incompatibleApplications");
        done(incompatible);
    }
    // Answers with an empty list and, like newPairingEnabled(), leaves no entry in calls.
    void copiedUsers(std::function<void(platform::Array)> done) override { done({}); }
    void isEngineDone(std::function<void(bool, std::uint32_t, platform::Value)> done) override {
        calls.add("isEngineDone");
        done(engineDone, engineDoneState, engineDoneFindings);
    }
    void newPairingEnabled(std::function<void(bool)> done) override { done(newPairing); }
};

class FakeScanner final : public MigrationSystemScannerProtocol {
public:
    // Lets a test play the scanner: lock it and call the client, as the unlock prompt tests do to
    // ask for a volume.
    std::weak_ptr<MigrationScannerClient> client;
    int added = 0;
    int removed = 0;
    void addClient(std::weak_ptr<MigrationScannerClient> c) override {
        // Only the latest client is kept, while the count shows how often one was added.
        client = std::move(c);
        ++added;
    }
    // Counts the removal but leaves client as it was, so a test checks removed rather than an
    // empty pointer.
    void removeClient(const MigrationScannerClient*) override { ++removed; }
};

// The key bag: answers at once with the status set, or keeps the completion
// for the test when `hold` is set.
class FakeKeyBag final : public MigrationKeyBagProtocol {
public:
    // The hub's fixture turns this off, so a test about per-OS keys has to turn it on again.
    bool supported = true;
    std::int32_t unlockStatus = 0;
    std::int32_t lockStatus = 0;
    // Affects unlock() only; lock() still answers at once.
    bool hold = false;
    // Oldest first. The test runs a completion with the status it wants, which lets it look at the
    // hub while an unlock is pending.
    std::deque<std::function<void(std::int32_t)>> held;
    testing_support::CallRecorder calls;
    std::optional<platform::Secret> lastAuthentication;

    void supportsPerOSKeys(std::function<void(bool)> done) override {
        calls.add("supportsPerOSKeys");
        done(supported);
    }
    void unlock(std::uint32_t uid, std::optional<platform::Secret> authentication,
                std::function<void(std::int32_t)> done) override {
        // Notes only whether authentication was given; the secret itself stays out of the call
        // list and goes to lastAuthentication.
        calls.add(fmt::format("unlock {} {}", uid, authentication ? "with authentication" : "without authentication"));
        // An unlock without authentication clears what an earlier one left.
        lastAuthentication = std::move(authentication);
        if (hold)
            held.push_back(std::move(done));
        else
            done(unlockStatus);
    }
    void lock(std::uint32_t uid, std::function<void(std::int32_t)> done) override {
        calls.add(fmt::format("lock {}", uid));
        done(lockStatus);
    }
};

// The answer follows the field, so a test can flip it between two questions.
class FakeUpdateRequirements final : public QVSoftwareUpdateManagerProtocol {
public:
    bool required = false;
    bool requiresDeferredMandatoryUpdate() override { return required; }
};

// Extends the shared fake with the licence flag: the setter stores the value, so the next query
// returns it, and also records it as 1 or 0 in the inherited calls.
class RecordingSoftwareUpdate final : public fakes::FakeSoftwareUpdateManager {
public:
    bool slaNeeded = false;
    bool needsToShowSLAForMigrationInlineUpdateProduct() const override { return slaNeeded; }
    void setNeedsToShowSLAForMigrationInlineUpdateProduct(bool needed) override {
        slaNeeded = needed;
        calls.add(fmt::format("setNeedsToShowSLAForMigrationInlineUpdateProduct {}", needed ? 1 : 0));
    }
};

}  // namespace hubtests

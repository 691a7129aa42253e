// The retail-demonstration pane and its flow item over a scripted service
// and the fake daemon: when the pane runs, the order of the steps (the
// empty-code attempt, a code typed, the download, the users, the switch, the
// computer's name, the enrollment start) and the screens in between, the
// service's skip, a service that does not answer, and quitting afterwards.

#include "support/FakeNeighbours.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeLocalUserAccountManager.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakeSystemAdministration.h"

#include "app/panes/NavigateItem.h"
#include "management/retail/QuennetConfigurationFlowItem.h"
#include "management/retail/QuennetConfigurationRemoteViewController.h"
#include "management/retail/QuennetConfigurationViewController.h"
#include "management/retail/RetailDemoAccess.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using platform::retail::RetailCredential;
using platform::retail::RetailServiceStatus;
using platform::retail::RetailValidation;
using testing_support::FakeNeighbours;
using testing_support::PaneHarness;
using Remote = QuennetConfigurationRemoteViewController;

// A retail-demonstration service scripted by the test; it answers at once.
class ScriptedRetailService : public platform::retail::RetailDemoService {
public:
    // The defaults describe an enrolled unit that accepts 4711 and downloads at the first try.
    // Tests change what they are about before the pane shows.
    RetailServiceStatus status{true, true};
    bool enrolled = true;
    std::set<std::string> acceptedCodes{"4711"};
    bool skipCodeEntry = false;
    bool answersValidation = true;
    std::vector<bool> downloads{true};  // one answer per download, the last one repeated

    // The replies run inside the call itself, so a caller can read the result without pumping a
    // loop. needsToRun() below relies on this.
    void serviceStatus(std::function<void(RetailServiceStatus)> reply) override { reply(status); }
    void isDeviceEnrolled(std::function<void(bool)> reply) override { reply(enrolled); }
    // The call is noted before anything is decided, so unanswered checks count too. A service that
    // does not answer is played by an empty RetailValidation, not by a missing reply. The skip
    // flag is sent whether or not the code is accepted: with the defaults, the empty code is not
    // among {"4711"} and is refused.
    void validateCode(const platform::Secret& code, std::function<void(RetailValidation)> reply) override {
        note("validate");
        if (!answersValidation) return reply(RetailValidation{});
        reply(RetailValidation{true, acceptedCodes.count(std::string(code.reveal())) > 0, skipCodeEntry});
    }
    void downloadPackage(std::function<void(bool)> reply) override {
        // The count starts at 1, so the index is n - 1, held at the last entry. With {false,
        // true}, call 1 reads index 0 and fails, call 2 reads index 1 and succeeds, and call 3
        // stays at index 1. The list must not be empty: at() would throw.
        const std::size_t n = note("download");
        reply(downloads.at(std::min(n - 1, downloads.size() - 1)));
    }
    void demoUserCredentials(std::function<void(std::vector<RetailCredential>)> reply) override {
        std::vector<RetailCredential> users;
        // The first user has no full name and no administrator flag, the second has both. Their
        // order matters to the enrollment test, where it decides who gets which user number.
        users.push_back({"demo", std::nullopt, platform::Secret("demo-pass"), std::nullopt});
        users.push_back({"demoadmin", "Demo Administrator", platform::Secret("admin-pass"), true});
        reply(std::move(users));
    }
    void startDemoEnrollment(std::function<void()> done) override {
        note("startDemoEnrollment");
        done();
    }
    std::size_t count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
    }

private:
    // Recording and counting happen under one lock, so the result is this call's own place among
    // equal calls. The mutex is not recursive, so count() must not be called from in here.
    std::size_t note(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
    }
    // It is mutable because count() is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The flow item does not run without a network, so the pane tests need reachability answered with
// yes.
FakeNeighbours online() {
    auto neighbours = FakeNeighbours::all();
    neighbours.networking->answers.set("internetIsReachable", true);
    return neighbours;
}

// The real descriptor is kept and only its factory is replaced, so kind and supported types stay
// those of the product. When made is given, the factory stores the pane there each time it runs;
// the pointer is captured raw and must outlive the descriptor.
HXFlowItemDescriptor descriptorOver(std::shared_ptr<ScriptedRetailService> service,
                                    std::shared_ptr<QuennetConfigurationViewController>* made = nullptr) {
    HXFlowItemDescriptor descriptor = QuennetConfigurationFlowItem::descriptor();
    descriptor.make = [service, made](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto pane = QuennetConfigurationViewController::make(RetailDemoAccess::make(service));
        if (made) *made = pane;
        return std::make_shared<QuennetConfigurationFlowItem>(state, state->systemAdministration(), pane);
    };
    return descriptor;
}

// The item gets no chance to answer later, since nothing pumps a loop here. If no answer came, the
// expectation fails and false is returned, so the caller's loop can go on with its next row.
bool needsToRun(const FakeNeighbours& neighbours, std::shared_ptr<ScriptedRetailService> service) {
    auto item = descriptorOver(std::move(service)).make(neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None));
    std::optional<bool> answer;
    item->needsToRun([&](bool needed) { answer = needed; });
    EXPECT_TRUE(answer) << "the scripted service answers at once";
    return answer.value_or(false);
}

TEST(QuennetConfigurationFlowItemTest, RunsOnlyOnAnOnlineUnmanagedDemonstrationUnit) {
    struct Case {
        const char* name;
        bool managed, online, usable, enrolled, runs;
        const char* line;
    };
    // Each row after the first changes one condition of the working unit, so a wrong result points
    // to that condition. A null line only means that no log text is checked, not that none is
    // written.
    const Case cases[] = {
        {"a demonstration unit", false, true, true, true, true, nullptr},
        {"a managed computer", true, true, true, true, false, "Skipping Quennet because device is managed"},
        {"an offline computer", false, false, true, true, false, "Skipping Quennet because internet is not reachable"},
        {"no service", false, true, false, true, false, "Skipping Quennet because VitrelKit is not available"},
        {"a unit not enrolled", false, true, true, false, false, nullptr},
    };
    for (const auto& c : cases) {
        platform::log::Capture capture;
        auto neighbours = FakeNeighbours::all();
        neighbours.cloudConfiguration->answers.set("isManaged", c.managed);
        neighbours.networking->answers.set("internetIsReachable", c.online);
        auto service = std::make_shared<ScriptedRetailService>();
        // A missing service is played by a service object that offers no credentials, so the
        // item's check of the status is what is tested.
        service->status.offersCredentials = c.usable;
        service->enrolled = c.enrolled;
        EXPECT_EQ(needsToRun(neighbours, service), c.runs) << c.name;
        if (c.line) {
            EXPECT_TRUE(capture.contains(c.line)) << c.name;
        }
    }
}

TEST(RetailDemoAccessTest, ShouldSkipQuennetAnswersNoOnlyForAReachableDemonstrationUnit) {
    struct Case {
        const char* name;
        bool noInternet, usable, enrolled, skip;
        const char* line;
    };
    // The second row has a working, enrolled unit and still skips, because going on without a
    // network is enough by itself.
    const Case cases[] = {
        {"a demonstration unit", false, true, true, false, nullptr},
        {"the person went on without a network", true, true, true, true,
         "Skipping Quennet enrollment flow due to lack of wifi."},
        {"no service", false, false, true, true, "Fatal Error: VitrelKit not loaded."},
        {"not a demonstration unit", false, true, false, true, nullptr},
    };
    for (const auto& c : cases) {
        platform::log::Capture capture;
        auto service = std::make_shared<ScriptedRetailService>();
        service->status.offersCredentials = c.usable;
        service->enrolled = c.enrolled;
        auto access = RetailDemoAccess::make(service);
        EXPECT_EQ(access->shouldSkipQuennet(c.noInternet), c.skip) << c.name;
        // Enrollment is worked out apart from the network: in the second row skipping is true, and
        // this is true as well, since usable and enrolled both hold.
        EXPECT_EQ(access->isDeviceEnrolledOnGelbin(), c.usable && c.enrolled) << c.name;
        if (c.line) {
            EXPECT_TRUE(capture.contains(c.line)) << c.name;
        }
    }
}

class QuennetConfigurationPaneTest : public ::testing::Test {
protected:
    // The pane comes from the descriptor's factory, which writes it into the fixture's member
    // through the pointer passed here. Until show() has succeeded that member is null, and
    // remote() and continueEnabled() must not be called.
    std::shared_ptr<QuennetConfigurationViewController> show() {
        if (!harness.show(descriptorOver(service, &pane))) return nullptr;
        harness.settle();
        return pane;
    }
    Remote& remote() { return *pane->quennetRemoteView(); }
    bool shown(const char* identifier) { return harness.driver.isShown(identifier); }
    bool continueEnabled() { return pane->forwardNavigateItem()->enabled(); }

    std::shared_ptr<ScriptedRetailService> service = std::make_shared<ScriptedRetailService>();
    // The harness stays above the daemon, because the reference below is bound to an object inside
    // the harness's neighbours and members are initialised in the order of declaration.
    PaneHarness harness{online()};
    fakes::FakeSystemAdministration& daemon = *harness.neighbours.systemAdministration;
    std::shared_ptr<QuennetConfigurationViewController> pane;
};

TEST_F(QuennetConfigurationPaneTest, AUnitThatNeedsNoCodeIsEnrolledWithoutInputAndSetupQuits) {
    // Accepting the empty string makes the pane's first attempt succeed, so no code is ever typed.
    // This is also why a single validation is expected below.
    service->acceptedCodes = {""};
    // The mutable lambda hands out 501 and then 502. The service lists demo first, so demo becomes
    // 501 and demoadmin 502, the numbers in the switch calls checked below.
    daemon.createUser = [next = std::uint32_t{501}](const platform::ipc::SecretDictionary&) mutable { return next++; };
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    EXPECT_EQ(service->count("validate"), 1u);
    EXPECT_EQ(service->count("download"), 1u);
    EXPECT_EQ(service->count("startDemoEnrollment"), 1u);
    EXPECT_TRUE(pane->quennetEnrollmentSuccess());

    // Both users made; only the one who is not an administrator is switched to, as a demonstration user.
    EXPECT_EQ(daemon.calls.count("performFastUserSwitch 501 demo true"), 1u);
    EXPECT_EQ(daemon.calls.count("performFastUserSwitch 502 demo true"), 0u);
    // This is the information of the last user created. The administrator comes second in the
    // service's list, so these checks are about demoadmin.
    auto admin = daemon.lastCreationInfo();
    ASSERT_TRUE(admin.value("kUserFullName") && admin.value("kUserFullName")->stringValue());
    EXPECT_EQ(*admin.value("kUserFullName")->stringValue(), "Demo Administrator");
    EXPECT_EQ(admin.value("kSkipUserLogin")->boolValue(), std::optional(true));
    // The administrator is marked as a demonstration user too. What sets this account apart is
    // that it is not switched to.
    EXPECT_EQ(admin.value("kUserIsDemoUser")->boolValue(), std::optional(true));
    ASSERT_TRUE(admin.secret("kPassword"));
    EXPECT_EQ(admin.secret("kPassword")->reveal(), "admin-pass");
    EXPECT_EQ(admin.value("kPassword"), nullptr) << "a password is only ever a secret";
    // The switch uses the password of demo although demoadmin was created after it, so the
    // credentials must not be taken from the last user made.
    EXPECT_EQ(daemon.lastSwitchPassword()->reveal(), "demo-pass");
    EXPECT_TRUE(daemon.calls.contains("setQuennetComputerName"));
    EXPECT_TRUE(daemon.calls.contains("removeTOSRequiredCookie"));
    EXPECT_TRUE(harness.capture.contains("Completed Quennet enrollment, quitting."));
    ASSERT_TRUE(harness.neighbours.localAccounts->createdUser());
}

TEST_F(QuennetConfigurationPaneTest, ARefusedFirstAttemptShowsNoMessageAndAWrongCodeShowsTheCodeIncorrectOne) {
    ASSERT_TRUE(show());
    // By the end of show() the attempt with the empty code has been made and refused, and the
    // screen is waiting for a person.
    EXPECT_TRUE(remote().readyForInput());
    EXPECT_TRUE(shown(Remote::kCodeFieldIdentifier));
    EXPECT_FALSE(shown(Remote::kCodeIncorrectIdentifier)) << "the empty code of the first attempt shows no message";
    EXPECT_FALSE(continueEnabled());
    // The field has a window only while it is on screen, so the pointer is checked before the
    // focus is compared.
    auto* window = remote().passcodeField().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->firstResponder(), &remote().passcodeField());

    // Typing enables Continue, deleting everything disables it.
    ASSERT_TRUE(harness.type(Remote::kCodeFieldIdentifier, "1"));
    EXPECT_TRUE(continueEnabled());
    // The key goes to whatever has the focus, which is the field just typed into. Its single
    // character is removed, so it is empty again.
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Backspace));
    EXPECT_FALSE(continueEnabled());

    ASSERT_TRUE(harness.type(Remote::kCodeFieldIdentifier, "1234"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The refusal arrives through the main loop, so the message, the emptied field and the focus
    // can be checked only after settling.
    harness.settle();
    EXPECT_TRUE(shown(Remote::kCodeIncorrectIdentifier));
    EXPECT_EQ(remote().errorStatus(), Remote::ErrorStatus::CodeIncorrect);
    EXPECT_TRUE(remote().passcodeField().isEmpty()) << "the field is emptied";
    EXPECT_EQ(window->firstResponder(), &remote().passcodeField()) << "and focused";
    EXPECT_EQ(service->count("download"), 0u);

    ASSERT_TRUE(harness.type(Remote::kCodeFieldIdentifier, "4711"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    // The three checks are the empty code, 1234 and 4711. Earlier typing and deleting did not ask
    // the service.
    EXPECT_EQ(service->count("validate"), 3u);
}

TEST_F(QuennetConfigurationPaneTest, AFailedDownloadOffersRetryWhichRepeatsOnlyTheDownload) {
    // The first download fails and the second succeeds, so one press of Retry is enough to finish.
    service->downloads = {false, true};
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness.type(Remote::kCodeFieldIdentifier, "4711"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    harness.settle();
    EXPECT_TRUE(shown(Remote::kServerUnreachableIdentifier));
    EXPECT_FALSE(shown(Remote::kCodeFieldIdentifier)) << "an accepted code is not asked again";
    // Retry is a new title on the same forward button, so it is pressed through kContinueButton
    // below.
    EXPECT_EQ(pane->forwardNavigateItem()->title(), "Retry");
    EXPECT_TRUE(continueEnabled());
    EXPECT_FALSE(pane->quennetEnrollmentSuccess());

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    // A retry that began again from the code would raise this to 3 or more, while the download
    // count would still be 2.
    EXPECT_EQ(service->count("validate"), 2u) << "the empty code and the one typed, nothing more";
    EXPECT_EQ(service->count("download"), 2u);
}

TEST(QuennetConfigurationPaneLeavingTest, WhatLeavesThePaneWithoutEnrollment) {
    struct Case {
        const char* name;
        // The script changes the service before the pane is shown; the first attempt starts on
        // showing, so a later change would miss it.
        std::function<void(ScriptedRetailService&)> script;
        const char* message;  // the screen's message, when the pane stays
    };
    // The first row leaves the pane by itself. The third accepts the empty code so that the work
    // gets past validation, and then stops at the download because the service does not offer one.
    const Case cases[] = {
        {"the service skips the code screen", [](ScriptedRetailService& s) { s.skipCodeEntry = true; }, nullptr},
        {"the service does not answer", [](ScriptedRetailService& s) { s.answersValidation = false; },
         Remote::kServerUnreachableIdentifier},
        {"a service without the download",
         [](ScriptedRetailService& s) {
             s.acceptedCodes = {""};
             s.status.offersDownload = false;
         },
         Remote::kServerUnreachableIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_shared<ScriptedRetailService>();
        c.script(*scripted);
        // Every row needs its own window, daemon and completion count, so the harness is made
        // inside the loop instead of coming from a fixture.
        PaneHarness run{online()};
        std::shared_ptr<QuennetConfigurationViewController> shownPane;
        ASSERT_TRUE(run.show(descriptorOver(scripted, &shownPane)));
        run.settle();
        if (!c.message) {
            ASSERT_TRUE(run.waitForCompletions(1));
            EXPECT_EQ(run.completion(), Action::Forward) << "the flow goes on; setup does not quit";
        } else {
            EXPECT_TRUE(run.driver.isShown(c.message));
            // Nothing has completed yet, so the one completion awaited below must come from the
            // Alternate button.
            EXPECT_EQ(run.completions(), 0u);
            // Not a demonstration computer: the Alternate button leaves without enrollment.
            ASSERT_TRUE(run.press(PaneHarness::kAlternateButton));
            ASSERT_TRUE(run.waitForCompletions(1));
            EXPECT_EQ(run.completion(), Action::Forward);
        }
        if (!scripted->status.offersDownload) {
            // An offer that is missing has to be noticed before the call: the unreachable message
            // is shown without any download being tried.
            EXPECT_EQ(scripted->count("download"), 0u);
        }
        EXPECT_FALSE(shownPane->quennetEnrollmentSuccess());
        // The successful run removes this cookie. Leaving without enrollment must not touch it, or
        // setup would go on as if the unit had been enrolled.
        EXPECT_FALSE(run.neighbours.systemAdministration->calls.contains("removeTOSRequiredCookie"));
    }
}

TEST_F(QuennetConfigurationPaneTest, InputWhileWorkIsUnderWayIsIgnored) {
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness.type(Remote::kCodeFieldIdentifier, "1234"));
    // Two presses before the first one's answer came back.
    remote().processInput();
    // The main loop has not run since the first call, so its work is still pending and this one is
    // dropped with a log line instead of starting a second check.
    remote().processInput();
    EXPECT_TRUE(harness.capture.contains(
        "QuennetConfigurationRemoteViewController: ignoring user input, currently processing previous input"));
    // These two checks have to come before settle(): the button and the field are locked only
    // while the answer is pending.
    EXPECT_FALSE(continueEnabled());
    EXPECT_FALSE(remote().passcodeField().enabled());
    harness.settle();
    EXPECT_EQ(service->count("validate"), 2u) << "the empty-code attempt and one check of the code";
    // 1234 is refused once the loop runs, and that ends the work. If the busy state were not
    // cleared on refusal, the person could not try another code.
    EXPECT_TRUE(remote().readyForInput()) << "the code screen takes input again";
}

}  // namespace

// The status dispatch every data-protection pane shares, seen through a pane
// in the real setup window: what each status records, shows, asks the agent
// and answers its handler; the abort alert's texts; the held login password
// sent once; the quit confirmation.

#include "VexaFixture.h"

#include "cloudaccount/vexa/VexaMultipleTolkFlowItem.h"
#include "cloudaccount/vexa/VexaMultipleTolksOptInController.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"

#include <atomic>

namespace {

using namespace vexa_testing;
using platform::Value;

// The account subsystem's sheets: a held password and a person who types one.
class ScriptedSheets : public HXPasswordSheetsProtocol {
public:
    // While this is empty, localSecretFromSetupState reports no held password and the dispatch has
    // to turn to askForLocalSecret.
    std::optional<std::string> held;
    std::string typed = "typed password";
    // Runs inside the ask, before the typed password is handed over. A test uses it to change the
    // agent's answer between the held password and the typed one.
    std::function<void()> beforeAnswering;
    // Counts asks over the whole test and is not reset between dispatches, so a second dispatch
    // that asks takes it from 1 to 2.
    std::atomic<int> asked{0};

    // A new Secret is made from the held text on each call and the text stays in place. The fake
    // would hand it out again, so sending it only once is left to the dispatch under test.
    std::optional<platform::Secret> localSecretFromSetupState(SetupStateManager&) override {
        if (!held) return std::nullopt;
        return platform::Secret(*held);
    }
    // The completion is called before this returns, and with a password each time; a person who
    // cancels the sheet is not played here.
    void askForLocalSecret(std::weak_ptr<platform::ui::Window>, std::string, std::shared_ptr<SetupStateManager>,
                           SecretCompletion completion) override {
        ++asked;
        if (beforeAnswering) beforeAnswering();
        completion(platform::Secret(typed));
    }
    // The two change-password sheets answer at once with no password, so a caller that reaches
    // them is not left waiting.
    void presentChangeDuplicatedPasswordWindow(const std::shared_ptr<platform::ui::Window>&,
                                               std::optional<platform::Secret>, const std::shared_ptr<HXUAProtocol>&,
                                               std::uint32_t, SecretCompletion completion) override {
        completion(std::nullopt);
    }
    void presentChangeEmptyPasswordWindow(const std::shared_ptr<platform::ui::Window>&, std::optional<platform::Secret>,
                                          const std::shared_ptr<HXUAProtocol>&, std::uint32_t,
                                          SecretCompletion completion) override {
        completion(std::nullopt);
    }
};

class VexaDispatchTest : public VexaFixture {
protected:
    // The sheets member has a default initializer, so it is already built when this body runs and
    // a real object is installed, although it is declared at the end of the class.
    VexaDispatchTest() { HXPasswordSheetsProtocol::install(sheets); }
    // Takes the scripted sheets out again before the members are destroyed, so the next test does
    // not find this test's script.
    ~VexaDispatchTest() override { HXPasswordSheetsProtocol::install(nullptr); }

    // The status is set before the window is shown because the several-codes item runs only for
    // some statuses, this one among them. Calling record() also creates the manager that the tests
    // then use directly. Null is returned when the pane does not come up, so callers must assert
    // on the result.
    std::shared_ptr<VexaMultipleTolksOptInController> showPane() {
        std::dynamic_pointer_cast<CirrantManager>(record())->setVexaEnrollmentStatus(HXVexaPromptUseRecoveryKey);
        if (!harness.show(VexaMultipleTolkFlowItem::descriptor(), perUserRun()) ||
            !harness.waitForIdlePane(VexaMultipleTolksOptInController::kIdentifier))
            return nullptr;
        return std::dynamic_pointer_cast<VexaMultipleTolksOptInController>(harness.pane());
    }

    // Dispatches and answers every alert that shows with its first button
    // (recording each alert's title), until the handler has answered.
    std::optional<bool> dispatch(VexaViewControllerBase& pane, std::int64_t status, std::optional<Value> info,
                                 std::vector<std::string>* titles = nullptr) {
        // Stays empty if the handler does not answer, which lets a caller tell "no answer" from an
        // answer of false. The handler writes to this local by reference, so the answer has to
        // arrive before the function returns.
        std::optional<bool> answered;
        // Catches a handler that is called twice. The check further down allows zero calls, since
        // a missing answer already shows in the returned optional.
        std::atomic<int> calls{0};
        pane.proceedWithCoreVexaStatus(status, Value::array({Value::dictionary({{"Name", "Phone"}})}), std::move(info),
                                       [&](VexaViewControllerBase&, bool proceed) {
                                           ++calls;
                                           answered = proceed;
                                       });
        // Ten rounds bound the loop, so a status that keeps raising alerts ends as a failed check
        // and not as a hang. An account unlock with an unreachable agent takes two rounds: first
        // the unlock alert, then the one saying that setup is not possible.
        for (int round = 0; round < 10 && !answered; ++round) {
            // Waits for whichever comes first. If neither comes in time, no alert is found below
            // and the next round simply waits again.
            harness.pumpUntil([&] { return answered.has_value() || pane.shownAlert() != nullptr; });
            if (auto alert = pane.shownAlert()) {
                // The title is taken before the button is pressed, so the list keeps the order in
                // which the alerts were shown.
                if (titles) titles->push_back(alert->messageText());
                answer(alert);
            }
        }
        // Covers an answer that arrives only after the last round's button press; when the handler
        // has already answered, this returns at once.
        harness.pumpUntil([&] { return answered.has_value(); });
        EXPECT_LE(calls.load(), 1);
        return answered;
    }

    std::shared_ptr<ScriptedSheets> sheets = std::make_shared<ScriptedSheets>();
};

TEST_F(VexaDispatchTest, EveryStatusIsRecordedAndAnsweredAsItsRowSays) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    // Carries texts of the agent's own. Rows that use it expect this title in place of the
    // built-in one: status 0 shows the built-in text without it and "From the agent" with it.
    const Value titled = Value::dictionary({{"kHXVexaLocalizedAlertTitleKey", "From the agent"},
                                            {"kHXVexaLocalizedAlertMessageKey", "Its message"}});
    // The agent answers every loop back with "enrolled".
    for (const char* operation : {"provideVexaLocalSecret", "acceptVexaPrompt"})
        agent().answers.set(operation, fakes::FakeUserAgent::VexaAnswer{HXVexaEnrolled, std::nullopt, std::nullopt});
    // The status 2 row needs a held password so that it can go straight to the agent without a
    // sheet.
    sheets->held = "held password";
    // A row lists the alert titles in the order shown, whether cloud setup is given up, and the
    // agent call expected. An empty agentCall means the status is final and is recorded as it is,
    // even -1.
    struct Case {
        std::int64_t status;
        std::optional<Value> info;
        std::vector<std::string> titles;
        bool aborts;
        std::string agentCall;
    } cases[] = {
        {0, std::nullopt, {"Your Corvane Account can’t be set up now"}, true, ""},
        {0, titled, {"From the agent"}, true, ""},
        {12, Value::dictionary({{"kHXVexaLockedOut", true}}), {"Your account is locked"}, true, ""},
        {1, std::nullopt, {}, false, ""},
        {1, titled, {"From the agent"}, false, ""},
        {2, std::nullopt, {}, false, "provideVexaLocalSecret"},
        {3, titled, {"From the agent"}, false, ""},
        {4, std::nullopt, {}, false, ""},
        {5, std::nullopt, {}, false, ""},
        {6, std::nullopt, {"Your account is unlocked"}, false, "acceptVexaPrompt 0"},
        {7, std::nullopt, {"Your account is locked"}, true, "acceptVexaPrompt 0"},
        {8, titled, {"From the agent"}, false, "acceptVexaPrompt 0"},
        {9, std::nullopt, {}, false, ""},
        {10, titled, {"From the agent"}, false, ""},
        {11, std::nullopt, {}, false, ""},
        {13, titled, {"From the agent"}, false, ""},
        {-1, std::nullopt, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + (c.info ? " with texts" : ""));
        // The aborting rows leave the flag set, so it is cleared before each row; otherwise row 1
        // would inherit the abort of the row before it.
        manager->setAbortSetup(false);
        // Several rows expect the same "acceptVexaPrompt 0". Without this, the call made for
        // status 6 would satisfy the check for status 7.
        agent().calls.clear();
        std::vector<std::string> titles;
        auto proceed = dispatch(*pane, c.status, c.info, &titles);
        ASSERT_TRUE(proceed.has_value());
        // The handler is told to proceed on aborting rows too. Giving up is carried by the
        // manager's abort flag and not by this answer.
        EXPECT_TRUE(*proceed);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(manager->abortSetup(), c.aborts);
        if (!c.agentCall.empty()) {
            EXPECT_TRUE(agent().calls.contains(c.agentCall));
        }
        // A row that asks the agent ends on the agent's reply, which is set to enrolled above.
        // Status 7 therefore records enrolled while its abort flag stays set: the later answer
        // does not take the abort back.
        const std::int64_t recorded = c.agentCall.empty() ? c.status : HXVexaEnrolled;
        EXPECT_EQ(manager->vexaEnrollmentStatus(), recorded);
    }
    // The status 2 row has sent this password to the agent by now, so the check covers the logging
    // along that path as well.
    EXPECT_FALSE(harness.capture.contains("held password"));
}

TEST_F(VexaDispatchTest, TheAnswerRecordsDevicesAndOffersOnlyWhenItCarriesThem) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    dispatch(*pane, HXVexaSkipped,
             Value::dictionary({{"kHXVexaOfferRemoteApproval", true}, {"kHXVexaOfferToUseRecoveryKey", true}}));
    EXPECT_TRUE(manager->offerRemoteApproval());
    EXPECT_TRUE(manager->offerToUseRecoveryKey());
    // The one device is the "Phone" entry that dispatch() passes along with every status.
    EXPECT_EQ(manager->vexaDevices().size(), 1u);
    // Absent keys leave the offers as they were; present ones change them.
    dispatch(*pane, HXVexaSkipped, Value::dictionary({{"kHXVexaOfferToUseRecoveryKey", false}}));
    EXPECT_TRUE(manager->offerRemoteApproval());
    EXPECT_FALSE(manager->offerToUseRecoveryKey());
    EXPECT_EQ(manager->vexaStatusInfo().find("kHXVexaOfferToUseRecoveryKey")->truthValue(), false);
}

TEST_F(VexaDispatchTest, AGenericPromptAnswersTheChosenButtonAndOneWithoutButtonsGetsOK) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    // Pressing a button sends the choice to the agent, whose reply is dispatched in turn. A final
    // status here ends that loop, so that the handler gets called.
    agent().answers.set("acceptVexaPrompt", fakes::FakeUserAgent::VexaAnswer{HXVexaEnrolled, std::nullopt, std::nullopt});
    std::optional<bool> answered;
    // Called directly and not through dispatch(), which presses the first button; this test has to
    // press the second.
    pane->proceedWithCoreVexaStatus(
        HXVexaShouldPromptForGeneric, std::nullopt,
        Value::dictionary({{"kHXVexaLocalizedAlertTitleKey", "Choose"},
                           {"kHXVexaLocalizedAlertButtonsKey", Value::array({"One", "Two", "Three"})},
                           {"kHXVexaDefaultAlertButtonIndexKey", 2}}),
        [&](VexaViewControllerBase&, bool proceed) { answered = proceed; });
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->shownAlert() != nullptr; }));
    auto alert = pane->shownAlert();
    ASSERT_EQ(alert->buttons().size(), 3u);
    EXPECT_EQ(alert->alertStyle(), platform::ui::AlertStyle::Critical);
    // The agent's index counts from zero, so 2 selects "Three" and the first button is left
    // without a key.
    EXPECT_EQ(alert->buttons()[2]->keyEquivalent(), "\r") << "the default button answers Return";
    EXPECT_EQ(alert->buttons()[0]->keyEquivalent(), "");
    ASSERT_TRUE(harness.press("Two"));
    ASSERT_TRUE(harness.pumpUntil([&] { return answered.has_value(); }));
    // "Two" stands at index 1, and that index is what the agent receives.
    EXPECT_TRUE(agent().calls.contains("acceptVexaPrompt 1"));

    // No button titles from the agent: one OK, which answers 0.
    agent().calls.clear();
    std::vector<std::string> titles;
    // Here dispatch() can be used, since the only button is also the first one and its index is 0.
    EXPECT_EQ(dispatch(*pane, HXVexaShouldPromptForGeneric, Value::dictionary({{"kHXVexaLocalizedAlertTitleKey", "Bare"}}),
                       &titles),
              std::optional<bool>(true));
    EXPECT_EQ(titles, std::vector<std::string>{"Bare"});
    EXPECT_TRUE(agent().calls.contains("acceptVexaPrompt 0"));
}

TEST_F(VexaDispatchTest, AHeldPasswordIsSentOnceAndARepeatedAskGoesToThePerson) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    sheets->held = "held password";
    // The agent replies to the first password with the same status again, which is how it asks a
    // second time.
    agent().answers.set("provideVexaLocalSecret",
                        fakes::FakeUserAgent::VexaAnswer{HXVexaRequiresLocalSecret, std::nullopt, std::nullopt});
    // Switches the agent to a final answer just before the typed password is handed over. Without
    // the switch the agent would go on asking for a password.
    sheets->beforeAnswering = [this] {
        agent().answers.set("provideVexaLocalSecret",
                            fakes::FakeUserAgent::VexaAnswer{HXVexaEnrolled, std::nullopt, std::nullopt});
    };
    // The held password is sent and refused, the person is asked once, and the typed password is
    // sent and accepted. That gives the two sends and one ask checked below.
    EXPECT_EQ(dispatch(*pane, HXVexaRequiresLocalSecret, std::nullopt), std::optional<bool>(true));
    EXPECT_EQ(agent().calls.count("provideVexaLocalSecret"), 2u) << "the held password, then the typed one";
    EXPECT_EQ(sheets->asked.load(), 1);
    // The fake reports the password sent last, so this shows that the second send carried the
    // typed text and did not repeat the held one.
    EXPECT_EQ(agent().sentSecret("provideVexaLocalSecret"), "typed password");
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaEnrolled);

    // Without a held password the person is asked at once.
    sheets->held.reset();
    // The agent's calls are cleared but the count of asks is not, so this part expects one send
    // and a total of two asks.
    agent().calls.clear();
    EXPECT_EQ(dispatch(*pane, HXVexaRequiresLocalSecret, std::nullopt), std::optional<bool>(true));
    EXPECT_EQ(agent().calls.count("provideVexaLocalSecret"), 1u);
    EXPECT_EQ(sheets->asked.load(), 2);
}

TEST_F(VexaDispatchTest, AnUnreachableAgentAbortsCloudSetupAndAFirstSignInIsLoggedOut) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    agent().answers.set("logoutOfCirrant", true);
    // The fake's default is the failure reply (12) for every data-protection call.
    std::vector<std::string> titles;
    // No answer was set for acceptVexaPrompt, so the reply to the first alert is status 12. That
    // status is dispatched in turn, which raises the second alert and sets the abort flag.
    ASSERT_EQ(dispatch(*pane, HXVexaShouldPromptForAccountUnlock, std::nullopt, &titles), std::optional<bool>(true));
    EXPECT_EQ(titles, (std::vector<std::string>{"Your account is unlocked", "Your Corvane Account can’t be set up now"}));
    EXPECT_TRUE(manager->abortSetup());
    // The recorded status is the agent's failure reply and not the unlock prompt the dispatch
    // started from.
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaStatusUnknown);
}

TEST_F(VexaDispatchTest, QuitAsksFirstAndCancelKeepsTheRun) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->handlesUserAttemptedQuit());
    std::optional<bool> quit;
    pane->handleUserAttemptedQuit([&](bool confirmed) { quit = confirmed; });
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->shownAlert() != nullptr; }));
    EXPECT_EQ(pane->shownAlert()->messageText(), "Are you sure you want to quit?");
    // Button 1 cancels, which reaches the handler as false; button 0, pressed further down,
    // confirms.
    ASSERT_TRUE(answer(pane->shownAlert(), 1));
    ASSERT_TRUE(harness.pumpUntil([&] { return quit.has_value(); }));
    EXPECT_FALSE(*quit);

    // Needed before asking again: the false left from the first round would satisfy the later wait
    // before the second answer had come.
    quit.reset();
    pane->handleUserAttemptedQuit([&](bool confirmed) { quit = confirmed; });
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->shownAlert() != nullptr; }));
    ASSERT_TRUE(answer(pane->shownAlert(), 0));
    ASSERT_TRUE(harness.pumpUntil([&] { return quit.has_value(); }));
    EXPECT_TRUE(*quit);
    EXPECT_TRUE(agent().calls.contains("logoutOfCirrant")) << "the sign-in was this run's own";
    // No log-out answer is set in this test, so the fake reports a failure. The manager still
    // forgets the sign-in, and the quit was confirmed above.
    EXPECT_FALSE(manager->hasLoggedTargetUserIn());
    EXPECT_TRUE(harness.capture.contains("Logged out of Cirrant: NO")) << "the quit stands though the log-out failed";
}

// The two name functions treat unlisted values differently: the log name falls back to the skipped
// name, as for -1, while the case name keeps the number, as for 40.
TEST(VexaStatusNames, EachStatusHasItsLogAndCaseNameAndOthersReadAsSkipped) {
    EXPECT_EQ(HXVexaStatusLogName(4), "HXVexaRequiresTolkAuth");
    EXPECT_EQ(HXVexaStatusLogName(12), "HXVexaStatusUnknown");
    EXPECT_EQ(HXVexaStatusLogName(13), "HXVexaSkipped");
    EXPECT_EQ(HXVexaStatusLogName(-1), "HXVexaSkipped");
    EXPECT_EQ(HXVexaStatusCaseName(9), "promptUseRecoveryKey");
    EXPECT_EQ(HXVexaStatusCaseName(40), "unknown(40)");
}

}  // namespace

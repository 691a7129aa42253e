/*
 * Runs a real ProximitySetupManager against a fake daemon, a fake analytics manager and a delegate
 * that records its calls. A test builds the manager, usually begins advertising with the delegate,
 * then plays the daemon's part by calling the manager's callbacks directly. Effects can arrive
 * later through queues, so tests mostly pump until a recorded call, a log line or a state shows,
 * and check what must not have happened only after that. The captured log serves both as a sign of
 * progress and as the place where codes, names and passwords must not turn up. The last two tests
 * need no manager: they hand records to the coder and check which fields it keeps.
 */
#include "migration/proximity/ProximitySetupManager.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/proximity/ProximityInformation.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "support/CallRecorder.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using platform::Value;
using testing_support::logged;
using testing_support::loggedFault;
using testing_support::pumpUntil;

// Keeps each callback as one line of text with its arguments and never calls back into the
// manager, so the lines show just what the manager did on its own account.
class RecordingDelegate : public ProximitySetupFlowDelegate {
public:
    void displayProximityPinCode(const std::string& code, bool visual) override {
        // The flag is written as a digit, since fmt would print a bool as a word: code 482913
        // shown visually becomes "displayProximityPinCode 482913 1".
        calls.add(fmt::format("displayProximityPinCode {} {}", code, visual ? 1 : 0));
    }
    void switchToPinCodeEntry() override { calls.add("switchToPinCodeEntry"); }
    void dismissProximityPinCode() override { calls.add("dismissProximityPinCode"); }
    void goToNextPaneUsingProximityData() override { calls.add("goToNextPaneUsingProximityData"); }
    void resetProximityView() override { calls.add("resetProximityView"); }
    testing_support::CallRecorder calls;
};

// What a phone sends: the message session the daemon hands over.
Value phoneSession() {
    // Networks and passwords are two lists matched by position, so "hunter22" belongs to "Home".
    // The languages and the gender sit one level down in dictionaries of their own.
    Value record = Value::dictionary({
        {"fullName", "Ana Lima"},
        {"wifiNetworks", Value::array({Value::dictionary({{"SSID_STR", "Home"}})})},
        {"wifiPasswords", Value::array({"hunter22"})},
        {"localePreferences", Value::dictionary({{"CorvaneLanguages", Value::array({"pt-BR", "en"})}})},
        {"grammarInflection", Value::dictionary({{"Gender", 2}})},
    });
    // The same dictionary serves both ways in: sealed when the daemon announces a ready session,
    // and plain as the session the fake daemon has stored.
    return Value::dictionary({{"Identifier", "session-1"}, {"Information", record}});
}

// The fakes are members, so a test can prepare or replace them before it builds a manager.
class ProximitySetupManagerTest : public ::testing::Test {
protected:
    // Hands over the fakes the members point to at this moment, so their answers and stored
    // sessions must be set first: a new manager asks the daemon for a session without being told
    // to. A second call replaces the manager the fixture holds.
    std::shared_ptr<ProximitySetupManager> makeManager() {
        ProximitySetupManager::Dependencies dependencies;
        dependencies.daemon = daemon;
        dependencies.analytics = analytics;
        // Both this lookup and the build flag below read the fixture's members when asked, not
        // when the manager is made. The lookup answers one key only, and nothing at all while
        // debugRecord is empty.
        dependencies.debugValue = [this](std::string_view key) -> std::optional<Value> {
            if (key == ProximitySetupManager::kDebugKey && debugRecord) return debugRecord;
            return std::nullopt;
        };
        dependencies.isInternalBuild = [this] { return internalBuild; };
        manager = ProximitySetupManager::make(std::move(dependencies));
        return manager;
    }
    // False means the line did not come before the pump gave up, so callers assert on the result.
    // The two helpers below work the same way.
    bool delegateSaw(const std::string& line) {
        return pumpUntil([&] { return delegate->calls.contains(line); });
    }
    bool daemonSaw(const std::string& line) {
        return pumpUntil([&] { return daemon->calls.contains(line); });
    }
    bool analyticsSaw(const std::string& line) {
        return pumpUntil([&] { return analytics->calls.contains(line); });
    }
    // Begins advertising and waits for the daemon's activation.
    void advertise() {
        manager->beginAdvertisingProximitySetupWithDelegate(delegate);
        ASSERT_TRUE(daemonSaw("activateProximityServerWithCompletion"));
        // A call seen at the daemon does not yet show that the manager's own state has followed,
        // so that is awaited separately.
        ASSERT_TRUE(pumpUntil([&] { return manager->isBroadcasting(); }));
    }
    // Pairs and waits until the phone's settings are in.
    void pairAndReceive() {
        advertise();
        // The code has to reach the delegate before the session is reported ready. Waiting in
        // between keeps the two steps in the order of a real pairing.
        manager->proximityDisplayCode("482913");
        ASSERT_TRUE(delegateSaw("displayProximityPinCode 482913 1"));
        manager->proximitySessionReady(platform::proximity::sealMessageSession(phoneSession()));
        ASSERT_TRUE(delegateSaw("dismissProximityPinCode"));
        // This is the signal that the settings can be read, so tests may look at them straight
        // after this helper returns.
        ASSERT_TRUE(delegateSaw("goToNextPaneUsingProximityData"));
    }
    // The language settings show absence by a null value, the others by an empty optional, hence
    // the two kinds of check.
    void expectNoSettings() {
        EXPECT_FALSE(manager->fullName());
        EXPECT_FALSE(manager->wifiNetworks());
        EXPECT_FALSE(manager->wifiPasswords());
        EXPECT_FALSE(manager->grammarInflection());
        EXPECT_TRUE(manager->languageSettings().isNull());
    }

    // Members are destroyed in reverse order, so the fixture lets go of the manager first, while
    // the capture and the fakes are still there.
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::optional<Value> debugRecord;
    // Starts as a customer build; a test that wants an internal one sets this itself.
    bool internalBuild = false;
    std::shared_ptr<ProximitySetupManager> manager;
};

TEST_F(ProximitySetupManagerTest, CodeTypesSwitchToDigitsKeepTheVisualCodeOrAreRefused) {
    struct Case {
        std::int64_t type;
        const char* delegateCall;  // nullptr: the display is unchanged
        const char* analyticsLine;
        const char* logLine;
        // Whether logLine must appear as a fault rather than as an ordinary line.
        bool fault;
    };
    // Type 2 adds a switch call and notes 0, type 7 leaves the display alone and notes 1, and type
    // 5 stands for the refused types: a fault, with neither the delegate nor analytics told.
    const std::vector<Case> cases{
        {2, "switchToPinCodeEntry", "noteUserUsedVisualProximityPairing 0", "Switching to 6-digit pairing code", false},
        {7, nullptr, "noteUserUsedVisualProximityPairing 1", "Default is visual pairing", false},
        {5, nullptr, nullptr, "Invalid password type: 5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A daemon of its own for each case: its activation is this manager's,
        // made once the delegate is set.
        daemon = std::make_shared<fakes::FakeSystemAdministration>();
        // New recorders and an emptied log keep one row's lines from satisfying the next. They
        // must be in place before makeManager, which passes on the current ones.
        delegate = std::make_shared<RecordingDelegate>();
        analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        capture.clear();
        makeManager();
        manager->beginAdvertisingProximitySetupWithDelegate(delegate);
        // A bounded wait for the manager's state queue, which calls the daemon.
        ASSERT_TRUE(daemon->waitForCall("activateProximityServerWithCompletion"));
        // The daemon's callbacks reach the delegate through the main queue.
        manager->proximityDisplayCode("135790");
        platform::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(delegate->calls.contains("displayProximityPinCode 135790 1"));
        // Drops whatever was noted while advertising began, so the comparison below sees only what
        // the type change caused.
        analytics->calls.clear();
        manager->proximityPINCodeTypeChanged(c.type);
        platform::RunLoop::main().runUntilIdle();
        if (c.fault) {
            ASSERT_TRUE(loggedFault(capture, c.logLine));
        } else {
            ASSERT_TRUE(logged(capture, c.logLine));
        }
        if (c.delegateCall) {
            EXPECT_TRUE(delegate->calls.contains(c.delegateCall));
        }
        // The code display is always the first line. Type 2 adds the switch, making two; for 7 and
        // 5 a count of one proves that the delegate heard nothing more.
        EXPECT_EQ(delegate->calls.lines().size(), c.delegateCall ? 2u : 1u);
        if (c.analyticsLine) {
            // Compares the whole list, so a second or differing note fails as well.
            EXPECT_EQ(analytics->calls.lines(), std::vector<std::string>{c.analyticsLine});
        } else {
            EXPECT_TRUE(analytics->calls.lines().empty());
        }
        // The code is never written to the log.
        EXPECT_FALSE(capture.contains("135790"));
    }
}

TEST_F(ProximitySetupManagerTest, ASecondBeginChangesNothingAndEndTearsDownOnce) {
    makeManager();
    advertise();
    // A second delegate shows who is served after the repeated begin: the code must reach the
    // first one, and this one must stay silent.
    auto other = std::make_shared<RecordingDelegate>();
    manager->beginAdvertisingProximitySetupWithDelegate(other);
    // The repeated begin has to be handled before the code is sent, or the silence of the other
    // delegate would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "Already broadcasting, not attempting to start again"); }));
    manager->proximityDisplayCode("246810");
    ASSERT_TRUE(delegateSaw("displayProximityPinCode 246810 1"));
    EXPECT_TRUE(other->calls.lines().empty());
    EXPECT_EQ(daemon->calls.count("activateProximityServerWithCompletion"), 1u);

    manager->endAdvertisingProximitySetup();
    ASSERT_TRUE(daemonSaw("invalidateProximitySessionWithCompletion"));
    ASSERT_TRUE(pumpUntil([&] { return !manager->isBroadcasting() && !manager->hasSession(); }));
    manager->endAdvertisingProximitySetup();
    // Once this line is logged the second end has been dealt with, so the count below can no
    // longer be merely early.
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "Not broadcasting"); }));
    EXPECT_EQ(daemon->calls.count("invalidateProximitySessionWithCompletion"), 1u);
}

TEST_F(ProximitySetupManagerTest, ARefusedActivationLetsALaterBeginTryAgain) {
    // The fake passes this false to the activation's completion, and it shows up in the log as
    // status 0.
    daemon->answers.set("activateProximityServerWithCompletion", false);
    makeManager();
    manager->beginAdvertisingProximitySetupWithDelegate(delegate);
    // The manager is also not broadcasting before it begins, so the refusal must be seen in the
    // log before that state means anything.
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "Activated proximity session in HXSA with status: 0"); }));
    ASSERT_TRUE(pumpUntil([&] { return !manager->isBroadcasting(); }));
    daemon->answers.set("activateProximityServerWithCompletion", true);
    manager->beginAdvertisingProximitySetupWithDelegate(delegate);
    // The fake counts across both attempts: one refused, one accepted.
    ASSERT_TRUE(pumpUntil([&] { return daemon->calls.count("activateProximityServerWithCompletion") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return manager->isBroadcasting(); }));
}

TEST_F(ProximitySetupManagerTest, ThePhonesSettingsArriveAfterPairingAndGoWithTheEndOfTheSession) {
    makeManager();
    pairAndReceive();
    EXPECT_TRUE(manager->usingProximityData());
    EXPECT_EQ(manager->fullName(), "Ana Lima");
    EXPECT_EQ(manager->languageSettings(), Value::array({"pt-BR", "en"}));
    ASSERT_TRUE(manager->wifiPasswords());
    ASSERT_EQ(manager->wifiPasswords()->size(), 1u);
    // Passwords are held wrapped and must be revealed to be compared.
    EXPECT_EQ((*manager->wifiPasswords())[0]->reveal(), "hunter22");
    EXPECT_TRUE(analyticsSaw("noteUsedProximityDataForSetup 1"));
    // Asked once, although the session both reports ready and is re-used.
    EXPECT_EQ(delegate->calls.count("goToNextPaneUsingProximityData"), 1u);
    // Covers each line logged since the fixture was set up, the whole pairing included, and prints
    // the offending line on failure.
    for (const auto& text : capture.texts()) {
        EXPECT_EQ(text.find("hunter22"), std::string::npos) << text;
        EXPECT_EQ(text.find("Ana Lima"), std::string::npos) << text;
    }

    // Ending while advertising clears the settings together with the session, unlike the end
    // request of a manager that is not advertising.
    manager->endAdvertisingProximitySetup();
    ASSERT_TRUE(pumpUntil([&] { return !manager->isBroadcasting(); }));
    expectNoSettings();
}

TEST_F(ProximitySetupManagerTest, ALostSessionDropsTheSettingsAndResetsThePane) {
    makeManager();
    pairAndReceive();
    manager->proximitySessionLost();
    // The checks after this do not wait, so the manager must have dropped its state by the time
    // the delegate is told to reset.
    ASSERT_TRUE(delegateSaw("resetProximityView"));
    EXPECT_FALSE(manager->isBroadcasting());
    EXPECT_FALSE(manager->hasSession());
    expectNoSettings();
}

TEST_F(ProximitySetupManagerTest, DiscardingForgetsTheSettingsButKeepsTheSession) {
    makeManager();
    pairAndReceive();
    // Nothing is pumped before the checks, so the settings must be gone when this call returns.
    manager->discardReceivedInformation();
    EXPECT_FALSE(manager->usingProximityData());
    expectNoSettings();
    // What sets discarding apart from ending: advertising and the session go on.
    EXPECT_TRUE(manager->isBroadcasting());
    EXPECT_TRUE(manager->hasSession());
}

TEST_F(ProximitySetupManagerTest, ANewProcessReattachesToTheDaemonsSessionWithoutANewCode) {
    // Must be stored before the manager is made, because this test never begins advertising and
    // the session is fetched unasked.
    daemon->storedMessageSession = phoneSession();
    makeManager();
    ASSERT_TRUE(pumpUntil([&] { return manager->fullName().has_value(); }));
    EXPECT_TRUE(logged(capture, "Preparing QVS using existing message session"));
    EXPECT_TRUE(manager->usingProximityData());
    // Having the phone's settings does not imply advertising: the manager took up a session but
    // activated none.
    EXPECT_FALSE(manager->isBroadcasting());
    // Not advertising: an end request leaves the session and its settings.
    manager->endAdvertisingProximitySetup();
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "Not broadcasting"); }));
    EXPECT_EQ(manager->fullName(), "Ana Lima");
}

TEST_F(ProximitySetupManagerTest, WithoutAStoredSessionTheManagerStaysIdle) {
    makeManager();
    // Before the daemon's answer the checks below would hold anyway; this line shows that the
    // answer has been handled.
    ASSERT_TRUE(pumpUntil([&] { return logged(capture, "No message session to retrieve"); }));
    EXPECT_FALSE(manager->usingProximityData());
    expectNoSettings();
}

TEST_F(ProximitySetupManagerTest, TheDebugRecordAnswersAtOnceOnInternalBuildsOnly) {
    // This record is flat, and the manager turns it into the phone's form: "Lab" becomes a list of
    // one network with that SSID_STR, and "feminine" becomes a Gender of 2.
    debugRecord = Value::dictionary({{"wifiNetwork", "Lab"}, {"wifiPassword", "pa55word"}, {"inflection", "feminine"}});
    makeManager();
    // Read with no wait at all: the debug record answers as soon as the manager exists, in place
    // of a session.
    EXPECT_FALSE(manager->hasSession());
    EXPECT_FALSE(manager->usingProximityData());
    ASSERT_TRUE(manager->wifiNetworks());
    EXPECT_EQ(*(*manager->wifiNetworks())[0].find("SSID_STR"), Value("Lab"));
    EXPECT_EQ((*manager->wifiPasswords())[0]->reveal(), "pa55word");
    EXPECT_EQ(*manager->grammarInflection()->find("Gender"), Value(2));
    EXPECT_FALSE(capture.contains("pa55word"));

    // Customer builds: the lookup answers nothing, so a session is made.
    debugRecord.reset();
    makeManager();
    // The build flag is false in both halves of this test, so the difference comes from the lookup
    // alone.
    EXPECT_TRUE(manager->hasSession());
    expectNoSettings();
}

TEST_F(ProximitySetupManagerTest, HandSuppliedInformationIsUsedOnInternalBuildsOnly) {
    const Value record = Value::dictionary({{"fullName", "Test Owner"}});
    makeManager();
    manager->overrideQVSInformation(record);
    // Looked up without pumping, so the refusal must be logged before the call returns.
    EXPECT_TRUE(loggedFault(capture, "Attempting to use override QVS information when not on internal build."));
    EXPECT_FALSE(manager->fullName());

    internalBuild = true;
    makeManager();
    // The delegate is handed over here, and it is through the delegate that the supplied record's
    // arrival is seen.
    manager->beginAdvertisingProximitySetupWithDelegate(delegate);
    ASSERT_TRUE(pumpUntil([&] { return manager->isBroadcasting(); }));
    manager->overrideQVSInformation(record);
    ASSERT_TRUE(delegateSaw("goToNextPaneUsingProximityData"));
    EXPECT_EQ(manager->fullName(), "Test Owner");
}

TEST_F(ProximitySetupManagerTest, TheSignInSessionIsHandedOnAndOnlyItsPresenceLogged) {
    daemon->signInMessageSession = Value::dictionary(
        {{"Identifier", "secret-session-id"},
         {"Account", Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", "tok-81"}})}});
    makeManager();
    // An empty optional means no answer yet, which differs from an answer that holds an empty
    // session.
    std::optional<platform::ipc::SecretDictionary> received;
    manager->prepareForCorvaneAccountSignInWithCompletion(
        [&](platform::ipc::SecretDictionary session) { received = std::move(session); });
    ASSERT_TRUE(pumpUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received->value("Identifier"), Value("secret-session-id"));
    auto account = platform::proximity::messageSessionAccount(*received);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accountName, "ana@cloud.example");
    EXPECT_EQ(account->identityToken.reveal(), "tok-81");
    EXPECT_TRUE(logged(capture, "Received proximity message session: present"));
    // The log may say that a session came, but neither its identifier nor the account's token.
    EXPECT_FALSE(capture.contains("secret-session-id"));
    EXPECT_FALSE(capture.contains("tok-81"));

    // Without a pairing the daemon answers an empty session.
    daemon->signInMessageSession = Value();
    // Without this the first answer would end the next wait at once.
    received.reset();
    manager->prepareForCorvaneAccountSignInWithCompletion(
        [&](platform::ipc::SecretDictionary session) { received = std::move(session); });
    ASSERT_TRUE(pumpUntil([&] { return received.has_value(); }));
    EXPECT_TRUE(received->values().empty());
    EXPECT_TRUE(logged(capture, "Received proximity message session: none"));
}

// MARK: - The received record

TEST(ProximityInformationCoderTest, WrongTypesOversizedValuesAndUnknownKeysAreDropped) {
    using platform::proximity::ProximityInformationCoder;
    // One byte over the coder's limit, so the value is refused for its length alone; the password
    // below is built the same way.
    const std::string longName(ProximityInformationCoder::kMaxTextBytes + 1, 'a');
    const std::string longPassword(ProximityInformationCoder::kMaxPasswordBytes + 1, 'p');
    Value manyLanguages = Value::array();
    // Counting up to and including kMaxEntries gives one entry more than allowed.
    for (std::size_t i = 0; i <= ProximityInformationCoder::kMaxEntries; ++i) manyLanguages.push_back("en");

    struct Case {
        const char* name;
        Value record;
        bool keepsFullName, keepsNetworks, keepsPasswords, keepsLanguages, keepsInflection, keepsAccessibility;
    };
    // The unknown last key goes into each row built from this record and must not keep the known
    // fields from being read.
    const Value good = Value::dictionary({
        {"fullName", "Ana"},
        {"wifiNetworks", Value::array({Value::dictionary({{"SSID_STR", "Home"}})})},
        {"wifiPasswords", Value::array({"pw"})},
        {"localePreferences", Value::dictionary({{"CorvaneLanguages", Value::array({"en"})}})},
        {"grammarInflection", Value::dictionary({{"Gender", 1}})},
        {"accessibilitySettings", platform::Data{1, 2, 3}},
        {"shellCommand", "rm -rf /"},
    });
    // Copies the good record and replaces a single key, so a field lost in a row can be put down
    // to that key.
    auto with = [&](const char* key, Value value) {
        Value changed = good;
        changed[key] = std::move(value);
        return changed;
    };
    // Each spoiled row loses its own field and keeps the other five: a name of 42 costs only the
    // name. The SSID of 33 bytes is one over the 32 that Wi-Fi permits. The last row wraps the
    // good record in a list, and then nothing is kept.
    const std::vector<Case> cases{
        {"all well-formed", good, true, true, true, true, true, true},
        {"name not text", with("fullName", 42), false, true, true, true, true, true},
        {"name too long", with("fullName", longName), false, true, true, true, true, true},
        {"network not a dictionary", with("wifiNetworks", Value::array({"Home"})), true, false, true, true, true, true},
        {"SSID too long", with("wifiNetworks", Value::array({Value::dictionary({{"SSID", platform::Data(33, 'x')}})})),
         true, false, true, true, true, true},
        {"password too long", with("wifiPasswords", Value::array({longPassword})), true, true, false, true, true, true},
        {"passwords not a list", with("wifiPasswords", "pw"), true, true, false, true, true, true},
        {"languages not text", with("localePreferences", Value::dictionary({{"CorvaneLanguages", Value::array({1})}})),
         true, true, true, false, true, true},
        {"too many languages", with("localePreferences", Value::dictionary({{"CorvaneLanguages", manyLanguages}})),
         true, true, true, false, true, true},
        {"inflection not a dictionary", with("grammarInflection", "feminine"), true, true, true, true, false, true},
        {"accessibility not data", with("accessibilitySettings", "blob"), true, true, true, true, true, false},
        {"accessibility too large",
         with("accessibilitySettings", platform::Data(ProximityInformationCoder::kMaxDataBytes + 1, 0)), true, true,
         true, true, true, false},
        {"not a dictionary", Value::array({good}), false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto information = ProximityInformationCoder(c.record).information();
        EXPECT_EQ(information.fullName.has_value(), c.keepsFullName);
        EXPECT_EQ(information.wifiNetworks.has_value(), c.keepsNetworks);
        EXPECT_EQ(information.wifiPasswords.has_value(), c.keepsPasswords);
        // Languages are read through a method that returns null for none, so this check differs
        // from its neighbours.
        EXPECT_EQ(!information.languages().isNull(), c.keepsLanguages);
        EXPECT_EQ(information.grammarInflection.has_value(), c.keepsInflection);
        EXPECT_EQ(information.accessibilitySettings.has_value(), c.keepsAccessibility);
    }
}

TEST(ProximityInformationCoderTest, APasswordPlaceholderKeepsThePasswordsInTheNetworksOrder) {
    // The false stands where the first network has no password to give.
    const Value record = Value::dictionary({{"wifiPasswords", Value::array({false, "second"})}});
    const auto passwords = platform::proximity::ProximityInformationCoder(record).information().wifiPasswords;
    ASSERT_TRUE(passwords);
    // The placeholder stays as an empty entry. Were it dropped, "second" would move to index 0 and
    // be paired with the wrong network.
    ASSERT_EQ(passwords->size(), 2u);
    EXPECT_FALSE((*passwords)[0]);
    EXPECT_EQ((*passwords)[1]->reveal(), "second");
}

}  // namespace

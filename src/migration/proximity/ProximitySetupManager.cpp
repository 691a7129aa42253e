/*
 * Runs the pairing with a phone and keeps the settings it sends for later panes. Daemon callbacks
 * arrive on the connection's queue and are passed to one of two serial queues or to the main
 * thread: the state queue handles advertising and session_, the data queue the received record,
 * and the main thread every delegate call. A pairing, new or found again at start, leads through
 * prepareQVSSessionUsingTemplate and requestInformation to handleReceivedQVSInformation, which
 * stores the record and moves the pane on. mutex_ guards session_, askedSession_ and delegate_,
 * which more than one thread reads, and is released before calling into a session or delegate.
 * Queued blocks hold the manager weakly, so pending work does not keep it alive.
 */
#include "migration/proximity/ProximitySetupManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/HXDebugValues.h"

#include <fmt/format.h>

using platform::Value;
using platform::proximity::ProximityInformation;
using platform::proximity::ProximityInformationCoder;
using platform::ipc::SecretDictionary;
using platform::proximity::ProximitySetupSession;

namespace {

constexpr const char* kStateQueueLabel = "corvane.arvenel.proximityStateQueue";
constexpr const char* kDataQueueLabel = "corvane.arvenel.proximityDataqueue";

// The selector is joined to its neighbours as adjacent string literals, so it has to be a literal
// itself and not a variable. The surrounding namespace does not limit the macros' scope.
#define PROXLOG(selector, text) HXLOG_AT("-[ProximitySetupManager " selector "]", (text))
#define PROXLOGF(selector, ...) HXLOGF_AT("-[ProximitySetupManager " selector "]", __VA_ARGS__)
#define PROXFAULT(selector, text) HXLOG_FAULT_AT("-[ProximitySetupManager " selector "]", (text))

}  // namespace

// Token is a private struct that steers construction through make, while make_shared still needs a
// public constructor. No delegate is set and no re-attach started here, because weak_from_this
// yields nothing until a shared_ptr owns the object.
ProximitySetupManager::ProximitySetupManager(Token, Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      proximityStateQueue_(platform::DispatchQueue::makeSerial(kStateQueueLabel, platform::QoS::UserInitiated)),
      proximityDataQueue_(platform::DispatchQueue::makeSerial(kDataQueueLabel, platform::QoS::UserInitiated)) {
    // Calling an empty std::function throws, so the three hooks get defaults and later code calls
    // them unchecked. The daemon and analytics may stay null and are tested at each use.
    if (!dependencies_.debugValue) dependencies_.debugValue = [](std::string_view) { return std::nullopt; };
    if (!dependencies_.isInternalBuild) dependencies_.isInternalBuild = [] { return false; };
    if (!dependencies_.makeSession) dependencies_.makeSession = &ProximitySetupSession::make;
}

std::shared_ptr<ProximitySetupManager> ProximitySetupManager::make(
    std::shared_ptr<HXSAConnectionProtocol> daemon, std::shared_ptr<HXAnalyticsManagerProtocol> analytics) {
    Dependencies dependencies;
    dependencies.daemon = std::move(daemon);
    dependencies.analytics = std::move(analytics);
    dependencies.debugValue = [](std::string_view key) { return HXDebugInitializationDictValueForKey(key); };
    dependencies.isInternalBuild = [] { return HXLogManager::sharedManager().isInternalBuild(); };
    return make(std::move(dependencies));
}

// The steps after construction need a shared_ptr to the manager, so they are done here. The
// re-attach comes last: if the daemon still holds a message session, the session built from it
// replaces the one made here.
std::shared_ptr<ProximitySetupManager> ProximitySetupManager::make(Dependencies dependencies) {
    auto manager = std::make_shared<ProximitySetupManager>(Token{}, std::move(dependencies));
    auto debug = manager->dependencies_.debugValue(kDebugKey);
    // A debug value that is not a dictionary is ignored and takes the ordinary path. The record is
    // written directly rather than on the data queue because no other thread knows the manager
    // yet.
    if (debug && debug->isDictionary()) {
        // A tester's record stands in for a phone; no session until a pairing.
        manager->proximityInformation_ = prepareProximityDebugInformation(*debug);
    } else {
        auto session = manager->dependencies_.makeSession();
        session->setDelegate(manager);
        std::lock_guard lock(manager->mutex_);
        manager->session_ = std::move(session);
    }
    manager->prepareProximitySession();
    return manager;
}

// The coder takes the whole dictionary first, and three keys are then set on top, each only when
// present and a string. For example, with wifiNetwork "Lab" and wifiPassword 5, the name is set
// and the number is skipped.
ProximityInformation ProximitySetupManager::prepareProximityDebugInformation(const Value& dictionary) {
    PROXLOG("prepareProximityDebugInformation:", "Using debug proximity information");
    ProximityInformationCoder coder(dictionary);
    if (const Value* network = dictionary.find("wifiNetwork"); network && network->isString())
        coder.setWiFiNetworkName(*network->stringValue());
    if (const Value* password = dictionary.find("wifiPassword"); password && password->isString())
        coder.setWiFiPassword(*password->stringValue());
    if (const Value* inflection = dictionary.find("inflection"); inflection && inflection->isString())
        coder.setGrammaticalGender(*inflection->stringValue());
    return coder.information();
}

// Takes the lock because the state queue may swap session_ while another thread asks.
bool ProximitySetupManager::hasSession() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

// MARK: - Re-attach and the settings session

void ProximitySetupManager::prepareProximitySession() {
    if (!dependencies_.daemon) return;
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    dependencies_.daemon->retrieveMessageSessionWithCompletion([weak](SecretDictionary messageSession) {
        auto self = weak.lock();
        if (!self) return;
        if (messageSession.values().empty()) {
            PROXLOG("prepareProximitySession", "No message session to retrieve");
            return;
        }
        PROXLOG("prepareProximitySession", "Preparing QVS using existing message session");
        self->prepareQVSSessionUsingTemplate(messageSession);
        // Queued behind the block that prepareQVSSessionUsingTemplate has just put on the same
        // serial queue, so session_ is already the seeded session here. Reading it before that
        // block ran would give the earlier session, or null in the debug case.
        self->proximityStateQueue_->async([weak] {
            auto manager = weak.lock();
            if (!manager) return;
            std::shared_ptr<ProximitySetupSession> session;
            {
                std::lock_guard lock(manager->mutex_);
                session = manager->session_;
            }
            if (session) manager->requestInformation(session);
        });
    });
}

// Replaces the current session with one seeded from the daemon's message session, both for a
// re-attach and for a new pairing. The dictionary is captured by copy because the parameter is a
// reference and the block outlives the call.
void ProximitySetupManager::prepareQVSSessionUsingTemplate(const SecretDictionary& messageSession) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    proximityStateQueue_->async([weak, messageSession] {
        auto self = weak.lock();
        if (!self) return;
        auto session = self->dependencies_.makeSession();
        session->setDelegate(self);
        // The message session and the delegate are in place before activate, so the session starts
        // with both.
        session->setMessageSession(messageSession);
        std::shared_ptr<ProximitySetupSession> earlier;
        {
            std::lock_guard lock(self->mutex_);
            // session_ is switched before activation because requestInformation turns away any
            // session that is not the current one. If activate came first, an early ready report
            // would be taken for a stale session and its settings not asked for.
            earlier = std::exchange(self->session_, session);
        }
        // The old session is ended outside the lock, since std::mutex is not recursive and a
        // callback made during invalidate could come back for mutex_.
        if (earlier) earlier->invalidate();
        session->activate();
        session->setConnected(true);
    });
}

void ProximitySetupManager::proximitySetupSessionDidBecomeReady(const std::shared_ptr<ProximitySetupSession>& session) {
    requestInformation(session);
}

// Reached both from the ready report and from the re-attach, in either order and perhaps on
// different threads. The check and the mark share one lock, so whichever comes first sends the
// request and the other returns.
void ProximitySetupManager::requestInformation(const std::shared_ptr<ProximitySetupSession>& session) {
    {
        std::lock_guard lock(mutex_);
        // Turns away a session that has since been replaced or dropped, and one already asked.
        // askedSession_ is weak, so remembering a session does not keep it alive.
        if (session != session_ || askedSession_.lock() == session) return;
        askedSession_ = session;
    }
    PROXLOG("requestInformation", "Requesting information from source device...");
    // Sent without the lock held. An empty answer ends here and the session stays marked as asked,
    // so the next request needs a new session.
    if (auto information = session->sendInformationRequest()) handleReceivedQVSInformation(std::move(*information));
}

void ProximitySetupManager::handleReceivedQVSInformation(ProximityInformation information) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    // The lambda is mutable so that the record can be moved out of its capture instead of copied.
    proximityDataQueue_->async([weak, information = std::move(information)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        PROXLOG("handleReceivedQVSInformation:", "Received proximity information");
        if (self->dependencies_.analytics) self->dependencies_.analytics->noteUsedProximityDataForSetup(true);
        // The flag and the record are set before the delegate call is queued, so the pane finds
        // both in place when it moves on. The flag is atomic because the pane reads and writes it
        // from outside this queue.
        self->usingProximityData_.store(true);
        self->proximityInformation_ = std::move(information);
        self->toDelegate([](ProximitySetupFlowDelegate& delegate) { delegate.goToNextPaneUsingProximityData(); });
    });
}

// Undoes what handleReceivedQVSInformation stored. Because it waits for the data queue, a call
// from a block on that queue would deadlock; the pane calls it on the main thread.
void ProximitySetupManager::discardReceivedInformation() {
    // Waits, so a getter read after this answers nothing.
    proximityDataQueue_->sync([this] {
        PROXLOG("discardReceivedInformation", "Dropping proximity information received after the pane was left");
        usingProximityData_.store(false);
        proximityInformation_.reset();
    });
}

// MARK: - Advertising

void ProximitySetupManager::beginAdvertisingProximitySetupWithDelegate(std::weak_ptr<ProximitySetupFlowDelegate> delegate) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    proximityStateQueue_->async([weak, delegate = std::move(delegate)] {
        auto self = weak.lock();
        if (!self) return;
        // Testing and then setting the flag in two steps works because its writes all happen on
        // this serial queue. A repeated start returns before delegate_ is stored, so the earlier
        // delegate stays.
        if (self->broadcasting_.load()) {
            PROXLOG("beginAdvertisingProximitySetupWithDelegate:", "Already broadcasting, not attempting to start again");
            return;
        }
        self->broadcasting_.store(true);
        PROXLOG("beginAdvertisingProximitySetupWithDelegate:", "Entering advertising for proximity");
        {
            std::lock_guard lock(self->mutex_);
            self->delegate_ = delegate;
        }
        // With no daemon nothing can advertise, so the flag is taken back and a later start is not
        // refused. The delegate stays stored.
        if (!self->dependencies_.daemon) {
            self->broadcasting_.store(false);
            return;
        }
        self->dependencies_.daemon->activateProximityServerWithCompletion([weak](bool success) {
            PROXLOGF("beginAdvertisingProximitySetupWithDelegate:", "Activated proximity session in HXSA with status: {}",
                     success ? 1 : 0);
            if (success) return;
            // The reply arrives on another queue, so clearing the flag is passed back to the state
            // queue, where it keeps its order with starts and ends. After a failure the next begin
            // can try again.
            if (auto manager = weak.lock())
                manager->proximityStateQueue_->async([weak] {
                    if (auto again = weak.lock()) again->broadcasting_.store(false);
                });
        });
    });
}

void ProximitySetupManager::endAdvertisingProximitySetup() {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    proximityStateQueue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The flag gates the whole teardown. After a re-attach alone, with broadcasting_ still
        // false, the session and its settings are left in place.
        if (!self->broadcasting_.load()) {
            PROXLOG("endAdvertisingProximitySetup", "Not broadcasting");
            return;
        }
        PROXLOG("endAdvertisingProximitySetup", "Ending advertising for proximity");
        if (self->dependencies_.daemon)
            self->dependencies_.daemon->invalidateProximitySessionWithCompletion([](bool success) {
                PROXLOGF("endAdvertisingProximitySetup", "Invalidated proximity session with success: {}", success ? 1 : 0);
            });
        // The record belongs to the data queue, so it is cleared there. Only the record goes:
        // usingProximityData_ is left alone, and the pane clears it in resetProximityView.
        self->proximityDataQueue_->async([weak] {
            if (auto manager = weak.lock()) manager->proximityInformation_.reset();
        });
        // Called directly, since this block already runs on the state queue where dropSession
        // belongs.
        self->dropSession();
    });
}

// The teardown for a connection that is already lost. Unlike endAdvertisingProximitySetup it does
// not look at broadcasting_ and sends the daemon nothing. Each half is queued where its state
// lives.
void ProximitySetupManager::invalidateConnection() {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    proximityDataQueue_->async([weak] {
        if (auto self = weak.lock()) self->proximityInformation_.reset();
    });
    proximityStateQueue_->async([weak] {
        if (auto self = weak.lock()) self->dropSession();
    });
}

void ProximitySetupManager::dropSession() {
    std::shared_ptr<ProximitySetupSession> session;
    {
        std::lock_guard lock(mutex_);
        // Taking the session out under the lock makes it stale for requestInformation at once,
        // while the calls on it below run unlocked.
        session = std::exchange(session_, nullptr);
    }
    if (session) {
        session->invalidate();
        session->setConnected(false);
    }
    // Cleared even when no session existed, as when advertising ends before a phone has paired;
    // otherwise the next begin would be refused.
    broadcasting_.store(false);
}

// MARK: - The daemon's callbacks

void ProximitySetupManager::toDelegate(std::function<void(ProximitySetupFlowDelegate&)> call) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, call = std::move(call)] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<ProximitySetupFlowDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) call(*delegate);
    });
}

// Each code is shown as visual at first; proximityPINCodeTypeChanged switches to typed entry if
// the daemon asks for it. Analytics is told even when no delegate is left.
void ProximitySetupManager::proximityDisplayCode(const std::string& code) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, code] {
        auto self = weak.lock();
        if (!self) return;
        // The code itself is never logged.
        PROXLOG("proximityDisplayCode:", "Displaying pairing code");
        std::shared_ptr<ProximitySetupFlowDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->displayProximityPinCode(code, true);
        if (self->dependencies_.analytics) self->dependencies_.analytics->noteUserUsedVisualProximityPairing(true);
    });
}

// Type 2 moves the pane to code entry and records the pairing as not visual. Type 7 only records
// it as visual, since the pane already shows the code that way. Another value, say 5, logs a fault
// and changes nothing.
void ProximitySetupManager::proximityPINCodeTypeChanged(std::int64_t pinCodeType) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, pinCodeType] {
        auto self = weak.lock();
        if (!self) return;
        auto* analytics = self->dependencies_.analytics.get();
        if (pinCodeType == kTextCodeType) {
            PROXLOG("proximityPINCodeTypeChanged:", "Switching to 6-digit pairing code");
            if (analytics) analytics->noteUserUsedVisualProximityPairing(false);
            std::shared_ptr<ProximitySetupFlowDelegate> delegate;
            {
                std::lock_guard lock(self->mutex_);
                delegate = self->delegate_.lock();
            }
            if (delegate) delegate->switchToPinCodeEntry();
        } else if (pinCodeType == kVisualCodeType) {
            PROXLOG("proximityPINCodeTypeChanged:", "Default is visual pairing");
            if (analytics) analytics->noteUserUsedVisualProximityPairing(true);
        } else {
            PROXFAULT("proximityPINCodeTypeChanged:", fmt::format("Invalid password type: {}", pinCodeType));
        }
    });
}

// The code is dismissed before the session is built, so the pane has hidden it before settings
// from that session can move it on. The session is built even if the pane is gone.
void ProximitySetupManager::proximitySessionReady(const SecretDictionary& session) {
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, session] {
        auto self = weak.lock();
        if (!self) return;
        PROXLOG("proximitySessionReady:", "Hide pin code");
        std::shared_ptr<ProximitySetupFlowDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->dismissProximityPinCode();
        self->prepareQVSSessionUsingTemplate(session);
    });
}

// The reset makes the pane advertise again. If it ran before dropSession had cleared
// broadcasting_, that begin would be turned away as already broadcasting.
void ProximitySetupManager::proximitySessionLost() {
    PROXLOG("proximitySessionLost", "Proximity connection ended");
    invalidateConnection();
    // After the teardown, so a begin-advertising of the reset finds it done.
    std::weak_ptr<ProximitySetupManager> weak = weak_from_this();
    proximityStateQueue_->async([weak] {
        if (auto self = weak.lock())
            self->toDelegate([](ProximitySetupFlowDelegate& delegate) { delegate.resetProximityView(); });
    });
}

// On internal builds a supplied record takes the same path as one from a phone, so it also reaches
// analytics and moves the pane on. Elsewhere it is refused before being read.
void ProximitySetupManager::overrideQVSInformation(const Value& information) {
    if (!dependencies_.isInternalBuild()) {
        PROXFAULT("overrideQVSInformation:", "Attempting to use override QVS information when not on internal build.");
        return;
    }
    PROXLOG("overrideQVSInformation:", "Using override QVS information");
    handleReceivedQVSInformation(ProximityInformationCoder(information).information());
}

// MARK: - Account sign-in

void ProximitySetupManager::prepareForCorvaneAccountSignInWithCompletion(
    std::function<void(SecretDictionary)> completion) {
    PROXLOG("prepareForCorvaneAccountSignInWithCompletion:", "Preparing for Corvane Account sign in...");
    // Without a daemon the completion runs at once on the caller's thread with an empty
    // dictionary, so callers must cope with both an immediate and a later answer.
    if (!dependencies_.daemon) return completion({});
    // Captures the completion but not the manager, so the answer is passed on even if the manager
    // is gone by then.
    dependencies_.daemon->prepareForCorvaneAccountSignInWithCompletion([completion = std::move(completion)](
                                                                           SecretDictionary session) {
        // Only whether a session came: its contents are the phone's.
        PROXLOGF("prepareForCorvaneAccountSignInWithCompletion:", "Received proximity message session: {}",
                 session.values().empty() ? "none" : "present");
        completion(std::move(session));
    });
}

// MARK: - Getters

template <typename T>
T ProximitySetupManager::readInformation(std::function<T(const ProximityInformation&)> read) const {
    // Without a record the caller gets a default-constructed T: an empty optional for most
    // getters, a default Value for languageSettings.
    T result{};
    proximityDataQueue_->sync([&] {
        if (proximityInformation_) result = read(*proximityInformation_);
    });
    return result;
}

std::optional<std::string> ProximitySetupManager::fullName() const {
    // T is spelled out in each getter because it cannot be deduced from a lambda passed as a
    // std::function.
    return readInformation<std::optional<std::string>>([](const ProximityInformation& i) { return i.fullName; });
}

std::optional<Value> ProximitySetupManager::expressSettings() const {
    return readInformation<std::optional<Value>>([](const ProximityInformation& i) { return i.expressSettings; });
}

std::optional<Value> ProximitySetupManager::grammarInflection() const {
    return readInformation<std::optional<Value>>([](const ProximityInformation& i) { return i.grammarInflection; });
}

std::optional<platform::Data> ProximitySetupManager::accessibilitySettings() const {
    return readInformation<std::optional<platform::Data>>(
        [](const ProximityInformation& i) { return i.accessibilitySettings; });
}

Value ProximitySetupManager::languageSettings() const {
    // Not an optional, so callers cannot tell a missing record from one whose languages give a
    // default Value.
    return readInformation<Value>([](const ProximityInformation& i) { return i.languages(); });
}

std::optional<platform::Array> ProximitySetupManager::wifiNetworks() const {
    return readInformation<std::optional<platform::Array>>([](const ProximityInformation& i) { return i.wifiNetworks; });
}

std::optional<std::vector<std::optional<platform::Secret>>> ProximitySetupManager::wifiPasswords() const {
    // The outer optional is empty when no record is held; the inner ones allow single entries of
    // the list to be empty.
    return readInformation<std::optional<std::vector<std::optional<platform::Secret>>>>(
        [](const ProximityInformation& i) { return i.wifiPasswords; });
}

#pragma once
// The stand-in per-user agent: serves the 118 operations of
// "corvane.HXUAProtocol" for one user, on the name "corvane.hxuseragent.uid<uid>"
// at "/corvane/hxuseragent/uid<uid>", running as that user (hxuseragentd gives
// up root before it serves). Only the trampoline that started it may call it:
// the caller's unique bus name must be the trampoline's, and its uid root or
// the agent's own.
//
// The agent does the work of identity, pictures, appearance, passwords,
// preferences and the setup record itself, under the root, in its user's
// home; every other operation answers what the agent's file says. Nothing
// it logs names a password, a secret, a voice recording or a value the
// caller sent.
//
// What the agent reads, and what it answers. The file
// var/lib/arvenel/services/corvane.hxuseragent.plist (a dictionary, read on
// every call; written by scripts/sandbox or a test) scripts the back ends
// that come later: cloud account, data protection, voice assistant, payments,
// usage limits, store, session facts. "<home>" is the user's home under the
// root; "prefs(<domain>)" is <home>/.config/arvenel/preferences/<domain>.plist.
//
// | file key, or operations           | what the agent does, or answers               | unscripted             |
// |-----------------------------------|-----------------------------------------------|------------------------|
// | "Replies": {selector: reply}      | the reply of a scripted operation: the array  | the default below      |
// |                                   | of its values (one value may stand alone), or |                        |
// |                                   | {"Sequence": [reply, ...]}: one per call, the |                        |
// |                                   | last repeating. An error is {"Domain",        |                        |
// |                                   | "Code", "UserInfo"} or null; a secret can     |                        |
// |                                   | only be null                                  |                        |
// | "Fail": [selector, ...]           | answers a bus error (the caller's failure)    | none fail              |
// | "Hold": [selector, ...]           | received and never answered                   | none held              |
// | "Delay": {selector: seconds}      | answered (as the rest of this table says,     | none waits             |
// |                                   | "Fail" and "Hold" included) that many seconds |                        |
// |                                   | after the call, at most 300; an entry that is |                        |
// |                                   | not a positive number is no wait              |                        |
// | "CarriedSkipFlags": {key: bool}   | the seven skip flags of getHXPerUserState:    | none set               |
// |                                   | ("SkipTempra", "SkipAccessibility",           |                        |
// |                                   | "SkipAppearance", "SkipExpressLanguage",      |                        |
// |                                   | "SkipPreferredLanguage", "SkipSpokenLanguage",|                        |
// |                                   | "SkipKeyboards")                              |                        |
// | getUserHome: getUserName:         | the directory's record of the user (the home  | -                      |
// | getUserFullName: userIsAdmin:     | as a path of the system)                      |                        |
// | setUserPicture:...                | <home>/.config/arvenel/pictures/UserPicture   | -                      |
// | writeContactsUserPictureData:...  | the last component of the path, a plain file  | -                      |
// |                                   | name, in <home>/.config/arvenel/pictures/     |                        |
// | setAppearanceAutoEnabled...,      | prefs(arvenel.global) "InterfaceStyle"        | light                  |
// | setAppearanceLight:...,           | ("Dark", absent for light) and                |                        |
// | getUserAppearanceIsLight:         | "InterfaceStyleSwitchesAutomatically"         |                        |
// | validateUserPassword:...          | the directory's verifier, throttled           | -                      |
// | changeUserPasswordWithOld...      | checks the old password (throttled): NO when  | YES (the stand-in changes no|
// |                                   | wrong, else the scripted reply                | password)              |
// | getCredSetForCredential:...       | checks the password (throttled): nil when     | nil                    |
// |                                   | wrong, else the scripted reply                |                        |
// | getLocalUserSecret:               | the login password the daemon handed over for | nil                    |
// |                                   | this user at the switch (LoginSecretContract),|                        |
// |                                   | kept in memory for the agent's life           |                        |
// | readUserBooleanDefault:...,       | prefs(domain), for the domains UserDefaults   | -                      |
// | writeUserBooleanDefault...,       | allows                                        |                        |
// | clearUserDefault:...,             |                                               |                        |
// | writePerUserDefaults:...          |                                               |                        |
// | getHXPerUserState:,               | prefs(corvane.Arvenel), see PerUserRecord     | -                      |
// | writeHXPerUserState:...           |                                               |                        |
// | enableFDEWithDictionary:...       | appends {"EnableFDE", "RecoveryKeyMethod"     | YES; nothing recorded  |
// |                                   | ("Personal", "CloudAccount" or                | when scripted to fail  |
// |                                   | "DeviceManagement"), "RecoveryKeyRepair",     | or hold                |
// |                                   | "RecoveryKeyFingerprint" (SHA-256 of the key, |                        |
// |                                   | 64 hex digits)} to prefs(corvane.hxuseragent) |                        |
// |                                   | "FDERequests", then answers the scripted      |                        |
// |                                   | reply. The key and the password are secrets:  |                        |
// |                                   | never recorded, logged or kept                |                        |
// | getHXResumeSettings:,             | prefs(corvane.hxuseragent) "ResumeSettings"   | nil                    |
// | writeHXResumeSettings:...         |                                               |                        |
// | readUserDebugValue:...            | <home>/.CorvaneSetupDebugUser, internal       | nil                    |
// |                                   | builds only                                   |                        |
// | the other questions replying one  | scripted: userHasSkipDrummetSet,              | NO                     |
// | boolean                           | canAutoEnableFDE, screenLockIsEnabled, the    |                        |
// |                                   | cloud account, data-protection, hardened-mode,|                        |
// |                                   | intelligence, voice, fingerprint, payment and |                        |
// |                                   | usage-limits queries,                         |                        |
// |                                   | finishCirrantLogin...,                        |                        |
// |                                   | changeUserToStandardAuth...                   |                        |
// | the other requests replying one   | scripted: login transition, first-login       | YES                    |
// | boolean                           | tasks, cloud and voice settings, store, usage |                        |
// |                                   | limits, enterprise Wi-Fi, inflection, hardened|                        |
// |                                   | mode, intelligence opt-in;                    |                        |
// |                                   | isMurrinUsingDefaultVoice... too              |                        |
// | the eleven data-protection        | scripted, else the signed-in account's        | 11 (skipped), [], {}   |
// | operations replying a status      | "DataProtection" entry in "Cloud"             |                        |
// |                                   | (DataProtectionBackEnd.h): the login password |                        |
// |                                   | is checked against the user's verifier, the   |                        |
// |                                   | code, passcode and key against the entry's,   |                        |
// |                                   | throttled                                     |                        |
// | setVexaLockrelSyncEnabled:...     | scripted, else records the switch as          | YES, nil               |
// |                                   | prefs(corvane.hxuseragent) "LockrelSyncEnabled"|                       |
// | isVexaLockrelSyncEnabled:         | scripted, else that switch                    | NO                     |
// | getAllottedFLOTime:, getEstimated-| scripted                                      | 0.0                    |
// | Background/ForegroundRunningTime: |                                               |                        |
// | getMurrinDataSharingOptInStatus...| scripted                                      | 0                      |
// | murrinStateForExpressSetup...     | scripted                                      | NO, NO                 |
// | performSilentCorvaneIDReauth...   | scripted                                      | NO, nil                |
// | getLoggedInCirrantUserInfo:       | scripted, else the cloud back end's signed-in | nil x 5                |
// |                                   | account: name, identifier, nil, nil, nil      |                        |
// | logoutOfCirrant:                  | scripted, else removes every account from the | YES                    |
// |                                   | account store                                 |                        |
// | "Cloud": {...}                    | the cloud back end (CloudBackEnd.h): accounts | no account             |
// |                                   | with yescrypt verifiers of password and code, |                        |
// |                                   | age range, the error to answer, whether the   |                        |
// |                                   | user is signed in; served on the interface    |                        |
// |                                   | "corvane.platform.CloudAccount"               |                        |
// |                                   | (CloudAccountContract.h), whose checks are    |                        |
// |                                   | throttled like the user's password; accounts  |                        |
// |                                   | signed in go to <home>/.config/arvenel/       |                        |
// |                                   | accounts.plist (0600, names and identifiers)  |                        |
// | "Cloud" "Store": {"LaunchRequired"| determineWareport... and wareportMessage...,  | NO, nil                |
// | bool, "Message" string}           | unless scripted                               |                        |
// | launchWareport...                 | the scripted reply (nil error unscripted); a  | nil (no error)         |
// |                                   | launch without error appends "launchWareport" |                        |
// |                                   | to actions.jsonl and opens nothing            |                        |
// | "Cloud" "Tempra": {"Restriction-  | tempraRestrictionPasscodeSet:, tempraAlready- | NO                     |
// | PasscodeSet", "Enabled"},         | Enabled:, cirrantAccountIsChildAccount:,      |                        |
// | "ChildAccount", "Analytics":      | cirrantAnalyticsEnabled... and ...Previously- |                        |
// | {"Enabled", "PreviouslySet"}      | Set... unless scripted (UserAgentConsent.cpp) |                        |
// | setCirrantAnalyticsEnabled:...    | records prefs(corvane.hxuseragent) "Cirrant-  | YES once recorded      |
// |                                   | AnalyticsEnabled", then the two analytics     |                        |
// |                                   | questions answer it, unless scripted          |                        |
// | "Cloud" "Services": {identifier:  | cirrantServiceIsEnabled: (what the agent      | NO                     |
// | {"Enabled", "CanBeEnabled"}}      | recorded first) and cirrantServiceCanBe-      |                        |
// |                                   | Enabled:, unless scripted                     |                        |
// | cirrantSetServiceEnabled:...,     | record prefs(corvane.hxuseragent)             | YES once recorded      |
// | enableCirrantDrive...             | "CirrantServices" {identifier: bool} and      |                        |
// |                                   | "CirrantDriveEnabled", unless scripted        |                        |
// | "Cloud" "Storage": {"QuotaBytes", | getCirrantStorageBasedServicesInfo: answers   | [], {}                 |
// | "UsedBytes", "IsMaxTier",         | "Services" as given and the usage             |                        |
// | "Services": [entry], "Plans":     | {"KHXTotalAvailableCloudStorage": quota -     |                        |
// | [{"Name", "Bytes"}],              | used, "kHXIsMaxTier"}, unless scripted; the   |                        |
// | "PurchaseError": text}            | storage-upgrade sheet's plans and purchase on |                        |
// |                                   | "corvane.platform.CloudAccount": a purchase   |                        |
// |                                   | of a signed-in account records the plan's     |                        |
// |                                   | bytes as the quota ("CirrantStorageQuota",    |                        |
// |                                   | "CirrantStoragePurchases" in prefs(corvane.   |                        |
// |                                   | hxuseragent)); "PurchaseError" refuses it     |                        |
// | fetchACAccountForUsername:...     | scripted, else the cloud back end's account   | nil, nil               |
// |                                   | object of an account the user is signed in    |                        |
// |                                   | with (CloudBackEnd::signedInAccountObject),   |                        |
// |                                   | and its name                                  |                        |
// | fetchExpressCloudSettings...      | scripted, else the express record             | nil, nil               |
// |                                   | (UserAgentExpress.cpp)                        |                        |
// | queueOSUpdateForTonightInstall...,| scripted                                      | nil (no error)         |
// | prefetchBastil...                 |                                               |                        |
// | getUserDesktopPicture:, getCirrant| scripted                                      | nil                    |
// | DelegateRequestDictionary:,       |                                               |                        |
// | getBRDevice...                    |                                               |                        |
// | getMurrinVoiceProfile...,         |                                               |                        |
// | getCorvanePayRemoteWebService...  |                                               |                        |
//
// Beside "corvane.HXUAProtocol" and "corvane.platform.CloudAccount", the agent
// serves "corvane.platform.LoginSecret" (LoginSecretContract.h), through
// which the trampoline hands it the login password of the switch: the
// secret is kept in memory only, never written or logged.
//
// Opaque objects of platform services (accounts, validation devices, voice
// profiles, endpoints, express settings) are whatever dictionaries the file
// gives. The enterprise network password and the disk-encryption secrets
// are received, never stored, and wiped.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Error.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/Replier.h"
#include "platform/log/Log.h"
#include "platform/services/host/ServiceHost.h"
#include "platform/services/useragent/CloudBackEnd.h"
#include "platform/services/useragent/DataProtectionBackEnd.h"
#include "platform/services/useragent/PasswordChecker.h"
#include "platform/services/useragent/PerUserRecord.h"
#include "platform/services/useragent/TargetUser.h"
#include "platform/services/useragent/UserAgentAnswers.h"
#include "platform/services/useragent/UserAgentContract.h"
#include "platform/services/useragent/UserDefaults.h"
#include "platform/services/useragent/UserHomeFiles.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::useragent {

class UserAgentService {
public:
    // The error name of an operation the file scripts to fail.
    static constexpr const char* kScriptedFailure = "corvane.hxuseragent.Error.Scripted";
    // The longest wait a wrong cloud password or code imposes on the next check.
    static constexpr Duration kCloudMaximumDelay = std::chrono::seconds(30);
    // Where the credential-store sync switch is recorded, in the agent's domain.
    static constexpr const char* kLockrelSyncKey = "LockrelSyncEnabled";

    // `failures`: where the count of wrong passwords is kept between agents
    // (none: it starts at zero).
    explicit UserAgentService(TargetUser user, std::shared_ptr<PasswordFailureFile> failures = nullptr);
    ~UserAgentService();
    UserAgentService(const UserAgentService&) = delete;
    UserAgentService& operator=(const UserAgentService&) = delete;

    // Takes "corvane.hxuseragent.uid<uid>" on the bus at `busAddress` (empty: the
    // system bus) and serves calls from the connection named `trampoline`.
    bool start(const std::string& busAddress, const std::string& trampoline, Error* error);
    // The same in two steps: claim() connects and takes the name (logging an
    // error when it cannot), serve() starts answering calls. hxuseragentd
    // claims while it is still the trampoline's user, who alone may own
    // agents' names, and serves once it is the agent's user.
    bool claim(const std::string& busAddress, const std::string& trampoline, Error* error);
    void serve();
    void stop();
    // Called when the bus drops the agent's connection.
    void setDisconnectedHandler(std::function<void()> handler);

    const ipc::ExportedInterface& interface() const { return *interface_; }
    // The agent's unique name on the bus, once started.
    std::string uniqueName() const { return host_.uniqueName(); }
    // Whether a caller may call at all.
    bool mayCall(const ipc::CallContext& caller) const;

private:
    template <typename... I, typename... O, typename F>
    void serve(const char* selector, ipc::In<I...> in, ipc::Out<O...> out, F handler);
    void serveScripted(const AgentOperation& operation);
    // Fail and Hold, for every operation; true when the call is taken care of.
    bool answeredByScript(const std::string& selector, const ipc::Replier& replier);
    // Runs `answer` for a call now, or once the delay the file scripts for
    // `selector` has passed; every call goes through here.
    void answerCall(const std::string& selector, const ipc::Replier& replier,
                    std::function<void(const ipc::Replier&)> answer);
    ipc::Arguments scriptedOrDefault(const AgentOperation& operation);

    void registerIdentityOperations();
    // The login password handed over at the switch (LoginSecretContract.h).
    void registerLoginSecret();
    void registerPasswordOperations();
    void registerPreferenceOperations();
    void registerDiskEncryptionOperations();
    void recordDiskEncryptionRequest(const ipc::SecretDictionary& request);
    void registerCloudOperations();
    // The express settings record (UserAgentExpress.cpp).
    void registerExpressOperations();
    Value expressSettingsRecord() const;
    // The voice, intelligence, hardened-mode and fingerprint settings
    // (UserAgentOffers.cpp).
    void registerOfferOperations();
    void serveRecording(const char* selector, const char* key, bool argumentAsFlag);
    void serveAnswer(const char* selector, std::function<Value()> answer);
    void serveCloud(const char* selector, std::function<void(ipc::Arguments&, const ipc::Replier&)> answer);
    void authenticateCloudAccount(std::shared_ptr<ipc::Arguments> arguments, const ipc::Replier& replier);
    void reauthenticateCloudAccount(std::shared_ptr<ipc::Arguments> arguments, const ipc::Replier& replier);
    // After a wrong guess a cloud check waits: true when `retry` was put off until then.
    bool heldByCloudThrottle(std::function<void()> retry);
    // The store, the account's services and its storage (UserAgentStore.cpp).
    void registerStoreOperations();
    // Usage limits and cloud analytics (UserAgentConsent.cpp).
    void registerConsentOperations();
    // An agent operation that answers its scripted reply, else `answer`.
    void serveRecorded(const char* selector, std::function<void(ipc::Arguments&, const ipc::Replier&)> answer);
    std::optional<Value> agentRecord(std::string_view key) const;
    Value storageUsage(const Value& cloudEntry) const;
    std::optional<Error> purchaseStorage(const Value& cloudEntry, const std::string& planName,
                                         const std::string& accountName);
    using AnswerReply = std::function<void(std::optional<DataProtectionBackEnd::Answer>)>;
    using DataProtectionStep = std::function<void(ipc::Arguments&, AnswerReply)>;
    void registerDataProtectionOperations();
    void registerLockrelSyncOperations();
    void serveDataProtection(const char* selector, DataProtectionStep step);
    void checkDataProtectionSecret(std::function<DataProtectionBackEnd::Check()> check,
                                   std::function<void(std::optional<DataProtectionBackEnd::Answer>)> done);

    platform::log::Logger log_{"corvane.hxuseragent", "agent"};
    TargetUser user_;
    UserDefaults defaults_;
    UserHomeFiles homeFiles_;
    UserAgentAnswers answers_;
    std::shared_ptr<PasswordChecker> passwords_;
    std::shared_ptr<ipc::ExportedInterface> interface_;
    // The cloud back end, its interface, and the queue its checks wait on.
    CloudBackEnd cloud_;
    DataProtectionBackEnd dataProtection_;
    std::shared_ptr<ipc::ExportedInterface> cloudInterface_;
    std::shared_ptr<ipc::ExportedInterface> loginSecretInterface_;
    std::mutex loginSecretMutex_;
    std::optional<Secret> loginSecret_;
    QueuePtr cloudQueue_;
    PasswordThrottle cloudThrottle_{kCloudMaximumDelay};
    ServiceHost host_;
    std::string trampoline_;

    std::mutex heldMutex_;
    std::vector<ipc::Replier> held_;
    // Delayed answers run here; stop() cancels them and waits for a running one.
    QueuePtr delayQueue_;
    std::vector<std::shared_ptr<DelayedCall>> delayed_;
};

}  // namespace platform::services::useragent

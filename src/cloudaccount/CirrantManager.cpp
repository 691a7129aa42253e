/*
 * Keeps the cloud account state of a setup run in one Record behind mutex_, and turns asynchronous
 * replies into blocking answers with a bounded wait. initWithUserAgent() fills the record from an
 * account that is already signed in, updatedWithAuthResultsDict() from a fresh sign-in, and the
 * panes adjust it through plain setters. The account and the family circle are fetched when first
 * needed and then cached under mutexes of their own. Those fetch mutexes are taken before mutex_,
 * so code that holds mutex_ must not call acAccount() or familyCircle().
 */
#include "cloudaccount/CirrantManager.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/HXCirrantUtilities.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"
#include "platform/dispatch/BoundedWait.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kInitWithUserAgent = "-[CirrantManager initWithUserAgent:]";
constexpr const char* kUpdatedWithAuthResults = "-[CirrantManager updatedWithAuthResultsDict:]";
constexpr const char* kSetAgreedToTOS = "-[CirrantManager setAgreedToTOS:]";
constexpr const char* kCreateRecoveryKey = "-[CirrantManager createFDERecoveryKeyIfNeeded]";
constexpr const char* kFDEState = "-[CirrantManager FDEState]";
constexpr const char* kIsBenificiary = "-[CirrantManager isBenificiaryAccount]";
constexpr const char* kFamilyCircle = "-[CirrantManager familyCircle]";
constexpr const char* kIsParentallyControlled = "-[CirrantManager isParentallyControlled]";

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

std::set<std::string> defaultServices() {
    const auto services = CirrantDefaultServicesToEnable();
    return {services.begin(), services.end()};
}

// Gives null both for a missing key and for a value that is no dictionary, so lookups need no type
// check first. The pointer leads into the dictionary passed in, which must outlive it.
const platform::Value* entry(const platform::Value& dictionary, std::string_view key) {
    const platform::Dictionary* entries = dictionary.dictionaryValue();
    if (!entries) return nullptr;
    auto it = entries->find(key);
    return it == entries->end() ? nullptr : &it->second;
}

// Text of the wrong type counts as missing, but an empty string is a real answer and comes back as
// one.
std::optional<std::string> stringEntry(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = entry(dictionary, key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Reads loosely typed flags: an integer 1 is true, a real 0.0 is false, and a missing value or one
// with none of these readings is false. Callers that must tell "missing" from "false" check for
// the entry first, as configurationFlag() does.
bool truthOf(const platform::Value* value) {
    if (!value) return false;
    if (auto flag = value->boolValue()) return *flag;
    if (auto integer = value->integerValue()) return *integer != 0;
    if (auto real = value->realValue()) return *real != 0.0;
    return false;
}

bool isNumberOrFlag(const platform::Value& value) { return value.isBool() || value.isNumber(); }

// Takes the secret entries out of the results: they live as Secrets only.
std::optional<platform::Secret> takeSecret(platform::Value& results, const char* key) {
    // Results that are no dictionary hold nothing to take and stay as they are.
    platform::Dictionary* entries = results.dictionaryValue();
    if (!entries) return std::nullopt;
    auto it = entries->find(key);
    if (it == entries->end()) return std::nullopt;
    std::optional<platform::Secret> secret;
    // The Secret is built before the erase, because the text belongs to the entry that is about to
    // go.
    if (const std::string* text = it->second.stringValue()) secret = platform::Secret(*text);
    // The entry goes even when it held no text, so nothing stays behind under a secret key
    // whatever its type.
    entries->erase(it);
    return secret;
}

}  // namespace

// Everything here is guarded by mutex_. Single fields go through read() and write(); code that
// needs several fields to agree, or changes one based on its old value, takes the lock itself.
struct CirrantManager::Record {
    std::optional<std::string> username;
    std::optional<platform::Secret> password;
    std::optional<platform::Secret> pet;
    bool isDovra2 = false;
    platform::Value authenticationResultsDictionary;
    platform::Value akConfigurationDictionary;
    bool creating = false;
    bool agreedToTOS = false;
    // Stays true until adoptSignedInAccount() finds an account the target user already has.
    bool isFirstAccountLogin = true;
    bool hasLoggedTargetUserIn = false;
    bool userWasReprompted = false;
    bool completedProximitySignIn = false;
    std::optional<std::string> seekraUsername;
    std::optional<std::string> ephermeralUsername;
    std::optional<platform::Secret> localUserSecret;
    std::optional<std::string> commerceAccountUsername;
    platform::Value commerceAccountAuthResults;
    bool abortSetup = false;
    bool abortSyncSetup = false;
    // Starts empty here, but the constructor puts the default services in before anyone can read
    // it.
    std::set<std::string> cirrantServicesToEnable;
    bool wasShownSeekraTetherlockPane = false;
    bool wasShownFDEUpsell = false;
    bool tempraEnabled = false;
    bool hasBeenOfferedCirrantDriveMigration = false;
    bool migrateToCirrantDrive = false;
    bool isUpgrade = false;
    std::optional<std::string> tosVersion;
    std::int64_t vexaEnrollmentStatus = 0;
    platform::Value vexaStatusInfo;
    platform::Value vexaDevices;
    bool offerRemoteApproval = false;
    bool offerToUseRecoveryKey = false;
    bool enableFDE = false;
    bool useFDECirrantRecovery = false;
    // Made at most once by ensureRecoveryKey() and then reused, so a key already handed out keeps
    // matching the one in FDEState().
    std::optional<platform::Secret> FDERecoveryKey;
    std::optional<std::string> FDEUserName;
    std::optional<platform::Secret> FDEUserPassword;
    bool shouldEscrowFDEKeyToMDM = false;
    bool isRecoveryKeyRepairFlow = false;
    // Of the sign-in panes.
    bool existing = false;
    platform::Value continuationData;
    bool doingCommerceAuth = false;
    bool skipOmniraDueToServerError = false;
    std::optional<std::string> localizedOmniraError;
    std::optional<platform::Secret> commerceAccountPET;
    platform::Value commerceAccountResponseDict;
    platform::Value commerceAccountTOSVersionsDict;
    bool commerceAccountNeedsRepair = false;
    std::shared_ptr<void> repromptDelegate;
    std::optional<platform::Data> meCardPhoto;
    bool usesCirrantAsLogin = false;
};

CirrantManagerServices CirrantManagerServices::system() {
    CirrantManagerServices services;
    services.utilities = HXCirrantUtilities::shared();
    services.accountManager = platform::cloudaccounts::AuthenticationAccounts::shared();
    // Wrapped in a function so that no key is generated until ensureRecoveryKey() asks for one.
    services.recoveryKeyGenerator = [] { return platform::cloudaccounts::RecoveryPasswordGenerator::generate(); };
    services.tosRequiredCookieExists = [] { return HXTOSRequiredCookieExists(); };
    return services;
}

// Returns a copy made under the lock, so the caller can use it without holding anything. Two reads
// in a row are two separate locks, and a write may land between them.
template <typename T>
T CirrantManager::read(T Record::*member) const {
    std::lock_guard lock(mutex_);
    return (*record_).*member;
}

// Takes the value ready-made and moves it in, which keeps the time under the lock short. It must
// not be called with mutex_ already held.
template <typename T>
void CirrantManager::write(T Record::*member, T value) {
    std::lock_guard lock(mutex_);
    (*record_).*member = std::move(value);
}

CirrantManager::CirrantManager(CirrantManagerServices services)
    : services_(std::move(services)), record_(std::make_unique<Record>()), storage_(CirrantStorageInfo::make()) {
    record_->cirrantServicesToEnable = defaultServices();
}

// The manager has to live in a shared_ptr: the reply handlers hold weak_from_this(), which is
// empty for an object owned any other way, and their replies would then be dropped.
std::shared_ptr<CirrantManager> CirrantManager::make(CirrantManagerServices services) {
    return std::make_shared<CirrantManager>(std::move(services));
}

// The order matters. The storage debug value is asked for first, because adopting a signed-in
// account can start the storage fetch through loginSuccessful(). The local user secret comes last
// and is not waited for. With a null user agent both questions are skipped, but the look for a
// signed-in account still runs.
std::shared_ptr<CirrantManager> CirrantManager::initWithUserAgent(CirrantManagerServices services,
                                                                  std::shared_ptr<HXUAProtocol> userAgent) {
    auto manager = make(std::move(services));
    manager->userAgent_ = userAgent;
    if (userAgent) manager->askForStorageDebugValue(*userAgent);
    manager->write(&Record::isUpgrade, true);
    manager->adoptSignedInAccount(userAgent);
    if (userAgent) manager->askForLocalUserSecret(*userAgent);
    return manager;
}

// Blocks setup until the reply comes or kDebugValueWait runs out, so that a prompt YES is in place
// before any storage fetch starts.
void CirrantManager::askForStorageDebugValue(HXUAProtocol& userAgent) {
    auto answered = platform::BoundedWait::make(kDebugValueWait);
    // Held weakly, since the reply may come after the manager and its storage are gone.
    std::weak_ptr<CirrantStorageInfo> storage = storage_;
    // A late YES still asks readers to wait: the handler acts whenever the reply comes.
    userAgent.readUserDebugValue(kWaitForStorageCalculations, [answered, storage](std::optional<platform::Value> value) {
        // A reply of another type, such as text, is ignored before its truth is looked at.
        if (value && isNumberOrFlag(*value) && truthOf(&*value))
            if (auto info = storage.lock()) info->requireDetermination();
        // Signalled for every reply, also for none or a NO; otherwise those answers would cost the
        // full wait.
        answered->signal();
    });
    answered->wait();
}

// Decides whether the run starts with an account or without one. Without the utilities service the
// user counts as not signed in.
void CirrantManager::adoptSignedInAccount(const std::shared_ptr<HXUAProtocol>& userAgent) {
    auto accountID = services_.utilities ? services_.utilities->targetUserSignedInAccountID(userAgent) : std::nullopt;
    if (accountID) {
        {
            std::lock_guard lock(mutex_);
            // The default services are meant for a new sign-in; an account that is already in
            // place starts with none selected. The three fields change under one lock, so no
            // reader sees the new username with the old services.
            record_->cirrantServicesToEnable.clear();
            record_->username = accountID;
            record_->isFirstAccountLogin = false;
        }
        HXLOGF_AT(kInitWithUserAgent, "Target user is signed in to Cirrant as {}", *accountID);
        // Called after the lock is released, so the storage fetch does not run while mutex_ is
        // held.
        loginSuccessful(userAgent);
        return;
    }
    // Puts the defaults back, the same set the constructor chose.
    write(&Record::cirrantServicesToEnable, defaultServices());
    HXLOG_AT(kInitWithUserAgent, "Target user is not signed in to Cirrant");
}

// Returns at once, so localUserSecret() is empty until the reply arrives. The reply replaces
// whatever is stored by then, and a reply without a secret clears it.
void CirrantManager::askForLocalUserSecret(HXUAProtocol& userAgent) {
    // A weak reference, so an outstanding request does not keep the manager alive.
    std::weak_ptr<CirrantManager> weak = weak_from_this();
    userAgent.getLocalUserSecret([weak](std::optional<platform::Secret> secret) {
        if (auto self = weak.lock()) self->setLocalUserSecret(std::move(secret));
    });
}

// --- sign-in epoch

void CirrantManager::loginSuccessful(const std::shared_ptr<HXUAProtocol>& userAgent) { storage_->fetchOnce(userAgent); }

// Opens a new sign-in epoch: storage may be fetched again by loginSuccessful(), and the next
// familyCircle() asks the back end again.
void CirrantManager::resetState() {
    write(&Record::hasLoggedTargetUserIn, false);
    storage_->rearm();
    // familyCircle() holds this mutex through its whole wait, so a reset during a fetch blocks
    // until that fetch has answered or timed out.
    std::lock_guard fetching(familyFetchMutex_);
    familyFetched_ = false;
}

void CirrantManager::applySettings() {}

// Neither argument is used; the photo comes from the account that acAccount() finds, and so this
// may block for its reply.
void CirrantManager::populateMeCardPhotoWithUsername(const std::optional<std::string>&,
                                                     const std::optional<platform::Secret>&) {
    // Kept in a local because picture points into it.
    const platform::Value account = acAccount();
    const platform::Value* picture = entry(account, "picture");
    std::optional<platform::Data> photo;
    if (picture && picture->dataValue() && !picture->dataValue()->empty()) photo = *picture->dataValue();
    if (!photo) HXLog("unable to populate me card photo");
    // Written even when nothing was found, so a failed attempt clears an earlier photo instead of
    // leaving one that may belong to another account.
    write(&Record::meCardPhoto, std::move(photo));
}

std::optional<platform::Data> CirrantManager::meCardPhoto() const { return read(&Record::meCardPhoto); }

bool CirrantManager::usesCirrantAsLogin() const { return read(&Record::usesCirrantAsLogin); }

void CirrantManager::cirrantAsLoginHasBeenDisabled() { write(&Record::usesCirrantAsLogin, false); }

void CirrantManager::transferCirrantDiagnosticsSettingsToUser(const ServicesManagerProtocol& services) const {
    (void)services.corvaneDiagnosticsCurrentlySet();
}

// Replaces the sign-in state as a whole. A key missing from the results clears its field, so
// nothing of an earlier account survives: results with a username but no password leave password()
// empty.
void CirrantManager::updatedWithAuthResultsDict(const platform::Value& authResults) {
    platform::Value results = authResults;
    // Both secrets come out of the local copy before anything else is read or stored, so the
    // dictionary kept in the record does not hold them.
    auto password = takeSecret(results, CirrantAuthResultKey::kPassword);
    auto pet = takeSecret(results, CirrantAuthResultKey::kPET);
    const auto accountName = stringEntry(results, CirrantAuthResultKey::kUsername);
    const bool dovra2 = truthOf(entry(results, CirrantAuthResultKey::kIsDovra2));
    // These pointers lead into results, which must not be changed from here on; the record gets
    // copies.
    const platform::Value* configuration = entry(results, CirrantAuthResultKey::kConfigurationInfo);
    const platform::Value* terms = entry(results, CirrantAuthResultKey::kAcceptedTerms);
    const std::string termsText = terms ? terms->description() : "(null)";
    bool creatingNow = false;
    {
        std::lock_guard lock(mutex_);
        record_->authenticationResultsDictionary = results;
        record_->username = accountName;
        record_->password = password;
        record_->pet = pet;
        record_->isDovra2 = dovra2;
        record_->akConfigurationDictionary = configuration ? *configuration : platform::Value();
        // Read under the same lock as the update, so the log line below shows the value that went
        // with these results.
        creatingNow = record_->creating;
    }
    // The presence of the entry is what counts, not its value. This has to wait until the lock is
    // released, because setAgreedToTOS() takes mutex_ itself.
    if (terms) setAgreedToTOS(true);
    HXLOG_AT(kUpdatedWithAuthResults, "authentication results:");
    HXLOGF_AT(kUpdatedWithAuthResults, "    username: {}", accountName.value_or("(null)"));
    // Only whether a secret exists is logged, not its text. New log lines here should keep to
    // that.
    HXLOGF_AT(kUpdatedWithAuthResults, "    password: {}", yesNo(password.has_value()));
    HXLOGF_AT(kUpdatedWithAuthResults, "    pet: {}", yesNo(pet.has_value()));
    HXLOGF_AT(kUpdatedWithAuthResults, "    isDovra2: {}", yesNo(dovra2));
    HXLOGF_AT(kUpdatedWithAuthResults, "    creating: {}", yesNo(creatingNow));
    HXLOGF_AT(kUpdatedWithAuthResults, "    tos: {}", termsText);
}

// Asks the daemon to remove the cookie only when agreement turns from false to true. For the calls
// true, true, false, true that is the first and the fourth. The flag itself is stored each time,
// whether or not the daemon is asked.
void CirrantManager::setAgreedToTOS(bool agreed) {
    bool askDaemon = false;
    {
        std::lock_guard lock(mutex_);
        // Compared and stored under one lock; otherwise two callers could both see the change and
        // both ask.
        askDaemon = agreed && !record_->agreedToTOS;
        record_->agreedToTOS = agreed;
    }
    // The cookie check and the daemon call run outside the lock. Either service may be absent, and
    // then recording the agreement is all that happens.
    if (!askDaemon || !services_.tosRequiredCookieExists || !services_.tosRequiredCookieExists()) return;
    if (!services_.systemAdministration) return;
    services_.systemAdministration->removeTOSRequiredCookie([](bool success) {
        HXLOGF_AT(kSetAgreedToTOS, "Set did see license cookie via Cirrant: {}", success ? 1 : 0);
    });
}

// --- disk encryption

CirrantManager::~CirrantManager() = default;

std::optional<platform::Secret> CirrantManager::createFDERecoveryKeyIfNeeded() { return ensureRecoveryKey(); }

// Gives the existing key or makes the first one. The lock is held through the generation, so two
// callers at once get the same key; for that reason the generator must not call back into the
// manager. It can be const because the record sits behind a pointer.
std::optional<platform::Secret> CirrantManager::ensureRecoveryKey() const {
    std::lock_guard lock(mutex_);
    if (!record_->FDERecoveryKey) {
        if (services_.recoveryKeyGenerator) record_->FDERecoveryKey = services_.recoveryKeyGenerator();
        HXLOG_AT(kCreateRecoveryKey, "Created FDERecoveryKey");
    }
    return record_->FDERecoveryKey;
}

// Builds the disk encryption request. Asking for it is not free of effects: it creates the
// recovery key when none exists yet.
platform::Value CirrantManager::FDEState() const {
    // Made first so the request and its log line agree on whether a key exists.
    auto recoveryKey = ensureRecoveryKey();
    platform::Dictionary state;
    std::optional<platform::Secret> password;
    {
        std::lock_guard lock(mutex_);
        if (record_->FDEUserName) state["FDEUserName"] = *record_->FDEUserName;
        state["shouldEscrowFDEKeyToMDM"] = record_->shouldEscrowFDEKeyToMDM;
        state["enableFDE"] = record_->enableFDE;
        state["recoveryKeyRepairFlow"] = record_->isRecoveryKeyRepairFlow;
        // Needs both the choice and an account. With recovery chosen but no username the entry is
        // left out, not sent empty.
        if (record_->useFDECirrantRecovery && record_->username) state["CirrantRecoveryUserName"] = *record_->username;
        // Set aside instead of being added to state here, so that the log line below is written
        // from a dictionary without it.
        password = record_->FDEUserPassword;
    }
    // Must stay ahead of the next two steps. The whole dictionary is printed, and after them it
    // holds the recovery key and the password in plain text.
    HXLOGF_AT(kFDEState, "FDEState: {} - {}", platform::Value(state).description(),
              password ? "Has credentials" : "No credentials");
    if (recoveryKey) state["FDERecoveryKey"] = std::string(recoveryKey->reveal());
    if (password) state["FDEUserPassword"] = std::string(password->reveal());
    return platform::Value(std::move(state));
}

// --- queries on the account

platform::Value CirrantManager::acAccount() const {
    // Held through the fetch, so callers that come at the same time wait for the one request and
    // then share its answer. A caller may therefore block for up to kHXReplyWait, or longer when
    // queued behind another.
    std::lock_guard accountLock(accountMutex_);
    if (!acAccount_.isNull()) return acAccount_;
    const auto accountName = username();
    // Without a user agent or a username there is nobody to ask or nothing to ask for; the null
    // result is not cached, so a later call can still succeed.
    if (!userAgent_ || !accountName) return {};
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    // Shared with the handler, because a reply may come after the wait has ended and this frame is
    // gone.
    auto found = std::make_shared<platform::Value>();
    userAgent_->fetchACAccountForUsername(
        *accountName, [answered, found](std::optional<platform::Value> account, std::optional<std::string>) {
            // An answer counts only when the handler can claim the wait and the account is a
            // dictionary. Otherwise found stays null, which the callers' lookups treat as an
            // account without entries.
            if (answered->claim() && account && account->isDictionary()) *found = std::move(*account);
            answered->signal();
        });
    answered->wait();
    // A found account is kept for the run; a missing one is asked for again next time.
    acAccount_ = *found;
    return acAccount_;
}

// The last name is required, the first is optional: "First" and "Last" give "First Last", "Last"
// alone gives "Last", and a first name alone gives nothing.
std::optional<std::string> CirrantManager::userFullname() const {
    const platform::Value account = acAccount();
    const auto last = stringEntry(account, "lastName");
    if (!last) return std::nullopt;
    const auto first = stringEntry(account, "firstName");
    return first && !first->empty() ? *first + " " + *last : *last;
}

// The temporary account lives until the end of the full expression, so the pointer from entry() is
// still valid when truthOf() reads it.
bool CirrantManager::isQuimb() const { return truthOf(entry(acAccount(), "isManaged")); }

// Walks down properties, AccountDelegate, corvaneAccountInfo and hasPaymentInfo, one dictionary
// per step. A break anywhere on the path means no payment info.
bool CirrantManager::hasPaymentInfo() const {
    const platform::Value account = acAccount();
    const platform::Value* level = entry(account, "properties");
    for (const char* key : {"AccountDelegate", "corvaneAccountInfo", "hasPaymentInfo"}) {
        if (!level) return false;
        level = entry(*level, key);
    }
    // Stricter than truthOf() alone: the last value must be a real boolean, so a number 1 does not
    // count.
    return level && level->isBool() && truthOf(level);
}

// With no account service or no primary account the answer is false; the log line tells that case
// apart from an account that is not a beneficiary.
bool CirrantManager::isBenificiaryAccount() const {
    const auto account = services_.accountManager ? services_.accountManager->primaryAccount() : std::nullopt;
    const bool beneficiary = account && account->beneficiary;
    HXLOGF_AT(kIsBenificiary, "Beneficiary check - {} - {}", account ? "found account" : "no account found",
              beneficiary ? 1 : 0);
    return beneficiary;
}

// Asks the back end at most once per epoch and answers from circle_ after that. Callers at the
// same time queue on familyFetchMutex_, so they share the one request. The first call can block
// for kFamilyCircleWait.
platform::Value CirrantManager::familyCircle() const {
    std::lock_guard fetching(familyFetchMutex_);
    const auto accountName = username();
    auto backEnd = platform::cloudaccounts::CloudAccountServices::backEnd();
    // Without an account there is nothing to ask for yet: the epoch is not spent.
    if (!familyFetched_ && accountName && backEnd) {
        // Set before the request goes out, so a timeout also spends the epoch. Later callers then
        // do not each wait the full time again; resetState() allows a new request.
        familyFetched_ = true;
        auto answered = platform::BoundedWait::make(kFamilyCircleWait);
        std::weak_ptr<const CirrantManager> weak = weak_from_this();
        backEnd->familyCircle(*accountName, [weak, answered](platform::Value circle) {
            if (auto self = weak.lock()) {
                // circle_ has its own mutex because the waiting caller still holds
                // familyFetchMutex_. If the handler took that one, it could not answer before the
                // wait had run out.
                std::lock_guard lock(self->circleMutex_);
                self->circle_ = std::move(circle);
            }
            answered->signal();
        });
        // Giving up does not discard the reply: if it comes later, the handler still stores it,
        // and the next call returns it.
        if (!answered->wait()) HXLOG_AT(kFamilyCircle, "Timed out waiting for family circle");
    }
    std::lock_guard lock(circleMutex_);
    return circle_;
}

// Gives either an array or a null value, so callers need not check for other types.
platform::Value CirrantManager::familyMembers() const {
    const platform::Value circle = familyCircle();
    const platform::Value* members = entry(circle, "Members");
    return members && members->arrayValue() ? *members : platform::Value();
}

// Looks for the account's own entry among the family members, ignoring case, and reads its
// ParentalControls. False can also mean that there is no account or that the circle did not arrive
// in time. May block as familyCircle() does.
bool CirrantManager::isParentallyControlled() const {
    const platform::Value members = familyMembers();
    const auto accountName = username();
    auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    if (accountName && members.arrayValue()) {
        const std::string own = lowered(*accountName);
        for (const platform::Value& member : *members.arrayValue()) {
            const auto name = stringEntry(member, "AccountName");
            // An entry with the right name but no ParentalControls does not end the search; a
            // later entry may still match.
            if (name && lowered(*name) == own && truthOf(entry(member, "ParentalControls"))) {
                HXLOG_AT(kIsParentallyControlled, "CirrantAccount is a parentally controlled account");
                return true;
            }
        }
    }
    HXLOG_AT(kIsParentallyControlled, "CirrantAccount is not a parentally controlled account");
    return false;
}

std::vector<std::string> CirrantManager::corvaneProvidedIDDomainNames() {
    return {"cirrant.net", "cirrantmail.net", "corvane.net"};
}

// The name must contain exactly one '@', and the part after it must equal a listed domain.
// "Cirrant.NET" is lowered to "cirrant.net" and matches, while a subdomain such as
// "mail.cirrant.net" does not.
bool CirrantManager::hasCorvaneProvidedID() const {
    const auto accountName = username();
    if (!accountName) return false;
    const auto at = accountName->find('@');
    // A name that ends in '@' passes this check, but its domain is then empty and matches nothing
    // in the list.
    if (at == std::string::npos || accountName->find('@', at + 1) != std::string::npos) return false;
    // Domain names do not tell case apart.
    std::string domain = accountName->substr(at + 1);
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto domains = corvaneProvidedIDDomainNames();
    return std::find(domains.begin(), domains.end(), domain) != domains.end();
}

// "upgrade-flow" is present in each request, as true or false, while "tos-versions" appears only
// when a version is known.
platform::Value CirrantManager::additionalRequestAttributesDict() const {
    std::lock_guard lock(mutex_);
    platform::Dictionary attributes;
    if (record_->tosVersion) attributes["tos-versions"] = *record_->tosVersion;
    attributes["upgrade-flow"] = record_->isUpgrade;
    return platform::Value(std::move(attributes));
}

// Keeps three cases apart: no value when the key is missing, otherwise true or false. The copy of
// the configuration is held in a local because value points into it.
std::optional<bool> CirrantManager::configurationFlag(const char* key) const {
    const platform::Value configuration = akConfigurationDictionary();
    const platform::Value* value = entry(configuration, key);
    if (!value) return std::nullopt;
    return truthOf(value);
}

namespace {
constexpr const char* kCirrantData = "corvane.quelm.config.privacy.cirrant.data";
constexpr const char* kDeviceData = "corvane.quelm.config.privacy.device.data";
constexpr const char* kAppData = "corvane.quelm.config.privacy.app.data";
}  // namespace

// The ValueSet queries ask whether the account has a stored choice, the Enabled ones what it is.
// With device data stored as false, cirrantCorvaneDiagnosticsValueSet() is true and
// cirrantCorvaneDiagnosticsEnabled() is false; with nothing stored both are false.
bool CirrantManager::cirrantDiagnosticsValueSet() const { return configurationFlag(kCirrantData).has_value(); }
bool CirrantManager::cirrantCorvaneDiagnosticsValueSet() const { return configurationFlag(kDeviceData).has_value(); }
bool CirrantManager::cirrantThirdPartyDiagnosticsValueSet() const { return configurationFlag(kAppData).has_value(); }
bool CirrantManager::cirrantDiagnosticsEnabled() const { return configurationFlag(kCirrantData).value_or(false); }
bool CirrantManager::cirrantCorvaneDiagnosticsEnabled() const { return configurationFlag(kDeviceData).value_or(false); }
bool CirrantManager::cirrantThirdPartyDiagnosticsEnabled() const { return configurationFlag(kAppData).value_or(false); }

// --- storage

platform::Value CirrantManager::storageBasedServicesInfo() const { return storage_->services(); }
platform::Value CirrantManager::storageUsage() const { return storage_->usage(); }
// Shared ownership lets a caller go on waiting on the latch even if the manager is released
// meanwhile.
std::shared_ptr<platform::DispatchLatch> CirrantManager::storageDeterminationSemaphore() const {
    return storage_->determination();
}

// --- plain properties

void CirrantManager::setLocalUserSecret(std::optional<platform::Secret> secret) {
    // Also the path for the user agent's reply, so it can run on another thread than the panes'
    // calls.
    write(&Record::localUserSecret, std::move(secret));
}
std::optional<platform::Secret> CirrantManager::localUserSecret() const { return read(&Record::localUserSecret); }
bool CirrantManager::abortSetup() const { return read(&Record::abortSetup); }
void CirrantManager::setAbortSetup(bool abort) { write(&Record::abortSetup, abort); }
bool CirrantManager::hasLoggedTargetUserIn() const { return read(&Record::hasLoggedTargetUserIn); }
// resetState() puts this back to false, so it has to be set again after each reset.
void CirrantManager::setHasLoggedTargetUserIn(bool loggedIn) { write(&Record::hasLoggedTargetUserIn, loggedIn); }
std::optional<std::string> CirrantManager::username() const { return read(&Record::username); }
void CirrantManager::setUsername(std::optional<std::string> username) { write(&Record::username, std::move(username)); }
std::optional<platform::Secret> CirrantManager::password() const { return read(&Record::password); }
std::optional<platform::Secret> CirrantManager::pet() const { return read(&Record::pet); }
bool CirrantManager::isDovra2() const { return read(&Record::isDovra2); }
// The dictionary without its password and token entries, which updatedWithAuthResultsDict() takes
// out before storing it; use password() and pet() for those.
platform::Value CirrantManager::authenticationResultsDictionary() const {
    return read(&Record::authenticationResultsDictionary);
}
platform::Value CirrantManager::akConfigurationDictionary() const { return read(&Record::akConfigurationDictionary); }
std::optional<std::string> CirrantManager::commerceAccountUsername() const {
    return read(&Record::commerceAccountUsername);
}
platform::Value CirrantManager::commerceAccountAuthResults() const { return read(&Record::commerceAccountAuthResults); }
bool CirrantManager::creating() const { return read(&Record::creating); }
void CirrantManager::setCreating(bool creating) { write(&Record::creating, creating); }
bool CirrantManager::isFirstAccountLogin() const { return read(&Record::isFirstAccountLogin); }
bool CirrantManager::userWasReprompted() const { return read(&Record::userWasReprompted); }
void CirrantManager::setUserWasReprompted(bool reprompted) { write(&Record::userWasReprompted, reprompted); }
bool CirrantManager::completedProximitySignIn() const { return read(&Record::completedProximitySignIn); }
void CirrantManager::setCompletedProximitySignIn(bool completed) { write(&Record::completedProximitySignIn, completed); }
std::optional<std::string> CirrantManager::seekraUsername() const { return read(&Record::seekraUsername); }
void CirrantManager::setSeekraUsername(std::optional<std::string> username) {
    write(&Record::seekraUsername, std::move(username));
}
std::optional<std::string> CirrantManager::ephermeralUsername() const { return read(&Record::ephermeralUsername); }
void CirrantManager::setEphermeralUsername(std::optional<std::string> username) {
    write(&Record::ephermeralUsername, std::move(username));
}
bool CirrantManager::abortSyncSetup() const { return read(&Record::abortSyncSetup); }
void CirrantManager::setAbortSyncSetup(bool abort) { write(&Record::abortSyncSetup, abort); }
// A copy: changing the returned set has no effect on the manager. Use the add and remove methods
// below for that.
std::set<std::string> CirrantManager::cirrantServicesToEnable() const { return read(&Record::cirrantServicesToEnable); }
// Changes the set in place under one lock. Reading it, inserting and writing it back would lose a
// change made in between. Adding a service twice has no further effect.
void CirrantManager::addCirrantServiceToEnable(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    record_->cirrantServicesToEnable.insert(identifier);
}

// Removing a service that is not in the set does nothing.
void CirrantManager::removeCirrantServiceToEnable(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    record_->cirrantServicesToEnable.erase(identifier);
}
bool CirrantManager::hasBeenOfferedCirrantDriveMigration() const {
    return read(&Record::hasBeenOfferedCirrantDriveMigration);
}
void CirrantManager::setHasBeenOfferedCirrantDriveMigration(bool offered) {
    write(&Record::hasBeenOfferedCirrantDriveMigration, offered);
}
bool CirrantManager::migrateToCirrantDrive() const { return read(&Record::migrateToCirrantDrive); }
void CirrantManager::setMigrateToCirrantDrive(bool migrate) { write(&Record::migrateToCirrantDrive, migrate); }
// Turned on by initWithUserAgent(); a manager from make() alone reports false. It also goes out as
// "upgrade-flow" in additionalRequestAttributesDict().
bool CirrantManager::isUpgrade() const { return read(&Record::isUpgrade); }
std::int64_t CirrantManager::vexaEnrollmentStatus() const { return read(&Record::vexaEnrollmentStatus); }
void CirrantManager::setVexaEnrollmentStatus(std::int64_t status) { write(&Record::vexaEnrollmentStatus, status); }
platform::Value CirrantManager::vexaStatusInfo() const { return read(&Record::vexaStatusInfo); }
void CirrantManager::setVexaStatusInfo(platform::Value info) { write(&Record::vexaStatusInfo, std::move(info)); }
platform::Value CirrantManager::vexaDevices() const { return read(&Record::vexaDevices); }
void CirrantManager::setVexaDevices(platform::Value devices) { write(&Record::vexaDevices, std::move(devices)); }
bool CirrantManager::offerRemoteApproval() const { return read(&Record::offerRemoteApproval); }
void CirrantManager::setOfferRemoteApproval(bool offer) { write(&Record::offerRemoteApproval, offer); }
bool CirrantManager::offerToUseRecoveryKey() const { return read(&Record::offerToUseRecoveryKey); }
void CirrantManager::setOfferToUseRecoveryKey(bool offer) { write(&Record::offerToUseRecoveryKey, offer); }
bool CirrantManager::agreedToTOS() const { return read(&Record::agreedToTOS); }
bool CirrantManager::enableFDE() const { return read(&Record::enableFDE); }
void CirrantManager::setEnableFDE(bool enable) { write(&Record::enableFDE, enable); }
bool CirrantManager::useFDECirrantRecovery() const { return read(&Record::useFDECirrantRecovery); }
// Takes effect in FDEState(), and there only once a username is known.
void CirrantManager::setUseFDECirrantRecovery(bool useRecovery) { write(&Record::useFDECirrantRecovery, useRecovery); }
bool CirrantManager::shouldEscrowFDEKeyToMDM() const { return read(&Record::shouldEscrowFDEKeyToMDM); }
void CirrantManager::setShouldEscrowFDEKeyToMDM(bool escrow) { write(&Record::shouldEscrowFDEKeyToMDM, escrow); }
bool CirrantManager::isRecoveryKeyRepairFlow() const { return read(&Record::isRecoveryKeyRepairFlow); }
void CirrantManager::setIsRecoveryKeyRepairFlow(bool repair) { write(&Record::isRecoveryKeyRepairFlow, repair); }
bool CirrantManager::wasShownFDEUpsell() const { return read(&Record::wasShownFDEUpsell); }
void CirrantManager::setWasShownFDEUpsell(bool shown) { write(&Record::wasShownFDEUpsell, shown); }
void CirrantManager::setFDEUserName(std::optional<std::string> shortName) {
    write(&Record::FDEUserName, std::move(shortName));
}
// The password is kept as a Secret until FDEState() reveals it into the request; passing no value
// clears it.
void CirrantManager::setFDEUserPassword(std::optional<platform::Secret> password) {
    write(&Record::FDEUserPassword, std::move(password));
}
// Both fields are checked under one lock, so the answer does not mix two moments. Only presence is
// tested; an empty name would still count.
bool CirrantManager::hasFDEUserCredentials() const {
    std::lock_guard lock(mutex_);
    return record_->FDEUserName.has_value() && record_->FDEUserPassword.has_value();
}
// Just looks: unlike createFDERecoveryKeyIfNeeded() it makes no key, and gives nothing until one
// exists.
std::optional<platform::Secret> CirrantManager::FDERecoveryKey() const { return read(&Record::FDERecoveryKey); }
bool CirrantManager::TempraEnabled() const { return read(&Record::tempraEnabled); }
void CirrantManager::setTempraEnabled(bool enabled) { write(&Record::tempraEnabled, enabled); }
bool CirrantManager::wasShownSeekraTetherlockPane() const { return read(&Record::wasShownSeekraTetherlockPane); }
void CirrantManager::setWasShownSeekraTetherlockPane(bool shown) { write(&Record::wasShownSeekraTetherlockPane, shown); }

// What the sign-in panes record beyond the results.
bool CirrantManager::existing() const { return read(&Record::existing); }
void CirrantManager::setExisting(bool existing) { write(&Record::existing, existing); }
platform::Value CirrantManager::continuationData() const { return read(&Record::continuationData); }
void CirrantManager::setContinuationData(platform::Value data) { write(&Record::continuationData, std::move(data)); }
bool CirrantManager::doingCommerceAuth() const { return read(&Record::doingCommerceAuth); }
void CirrantManager::setDoingCommerceAuth(bool doing) { write(&Record::doingCommerceAuth, doing); }
bool CirrantManager::skipOmniraDueToServerError() const { return read(&Record::skipOmniraDueToServerError); }
void CirrantManager::setSkipOmniraDueToServerError(bool skip) { write(&Record::skipOmniraDueToServerError, skip); }
std::optional<std::string> CirrantManager::localizedOmniraError() const { return read(&Record::localizedOmniraError); }
void CirrantManager::setLocalizedOmniraError(std::optional<std::string> error) {
    write(&Record::localizedOmniraError, std::move(error));
}
// The commerce account has fields of its own, so signing in to it leaves the main username() and
// pet() as they are.
void CirrantManager::setCommerceAccountUsername(std::optional<std::string> username) {
    write(&Record::commerceAccountUsername, std::move(username));
}
std::optional<platform::Secret> CirrantManager::commerceAccountPET() const { return read(&Record::commerceAccountPET); }
void CirrantManager::setCommerceAccountPET(std::optional<platform::Secret> pet) {
    write(&Record::commerceAccountPET, std::move(pet));
}
void CirrantManager::setCommerceAccountAuthResults(platform::Value results) {
    write(&Record::commerceAccountAuthResults, std::move(results));
}
platform::Value CirrantManager::commerceAccountResponseDict() const { return read(&Record::commerceAccountResponseDict); }
void CirrantManager::setCommerceAccountResponseDict(platform::Value response) {
    write(&Record::commerceAccountResponseDict, std::move(response));
}
platform::Value CirrantManager::commerceAccountTOSVersionsDict() const {
    return read(&Record::commerceAccountTOSVersionsDict);
}
void CirrantManager::setCommerceAccountTOSVersionsDict(platform::Value versions) {
    write(&Record::commerceAccountTOSVersionsDict, std::move(versions));
}
bool CirrantManager::commerceAccountNeedsRepair() const { return read(&Record::commerceAccountNeedsRepair); }
void CirrantManager::setCommerceAccountNeedsRepair(bool needsRepair) {
    write(&Record::commerceAccountNeedsRepair, needsRepair);
}
// The type is erased, so the caller must cast back to exactly the type that was stored.
std::shared_ptr<void> CirrantManager::repromptDelegate() const { return read(&Record::repromptDelegate); }
// The manager shares ownership, so the delegate stays alive until another one, or null, is set
// here.
void CirrantManager::setRepromptDelegate(std::shared_ptr<void> delegate) {
    write(&Record::repromptDelegate, std::move(delegate));
}

// Resets these fields in one step under the lock instead of one write() each, so no other change
// can land between them. The main account's sign-in state is not touched.
void CirrantManager::clearCommerceAccount() {
    std::lock_guard lock(mutex_);
    record_->commerceAccountUsername.reset();
    record_->commerceAccountPET.reset();
    record_->commerceAccountResponseDict = platform::Value();
    record_->commerceAccountTOSVersionsDict = platform::Value();
    record_->commerceAccountNeedsRepair = false;
}

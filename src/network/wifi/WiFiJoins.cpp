/*
 * Joins Wi-Fi networks for the model and keeps what those joins yield. A join by name runs on the
 * networks queue, finds the network in the list or by a scan, associates with it, then waits out a
 * captive login; handed-over networks take the same path one after another. The dialog path blocks
 * on the dialog instead and reads the credentials back from the service. Saving and restoring a
 * join configuration run on a second serial queue. The kept values sit behind mutex_, which is
 * released before service calls, waits and completions.
 */
#include "network/wifi/WiFiJoins.h"

#include "app/panes/HXLogManager.h"
#include "network/ProcessClockSleep.h"

#include <atomic>
#include <future>

using platform::Data;
using platform::Error;
using platform::Secret;
using platform::Value;
using platform::wifi::WiFiNetwork;

namespace {

// These names are the first argument of the log macros. Helpers borrow the name of the join they
// serve: scannedNetworkNamed logs under kJoinByName and the captive-login wait under kAssociate.
constexpr const char* kJoinUsingUI = "-[WiFiManager joinNetworkUsingZQWifiUIForNetwork:]";
constexpr const char* kJoinByName = "-[WiFiManager joinNetwork:withPassword:hidden:]";
constexpr const char* kAssociate = "-[WiFiManager doAssociate:password:enterpriseUsername:]";
constexpr const char* kProximity = "-[WiFiManager joinNetworkUsingProximityNetworks:withPasswords:]";
constexpr const char* kSave = "-[WiFiManager saveNetworkWithCompletion:]";
constexpr const char* kRestore = "-[WiFiManager restoreSavedNetworkWithTimeout:completion:]";
constexpr const char* kAuthorize = "-[WiFiManager authorize]";

Data bytesOf(std::string_view text) { return Data(text.begin(), text.end()); }

// Rounds toward zero, so 1500 ms gives 1. Only log lines use the result; the waits themselves
// compare the full durations.
std::int64_t seconds(platform::Duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

}  // namespace

WiFiJoins::WiFiJoins(platform::wifi::WiFiService& service, platform::wifi::WiFiJoinInterface* joinInterface,
                     platform::QueuePtr networksQueue, Neighbours neighbours)
    : WiFiJoins(service, joinInterface, std::move(networksQueue), std::move(neighbours), Options{}) {}

// Save and restore get a queue of their own, so a restore that waits for reachability does not
// hold up the list refreshes and joins on networksQueue_.
WiFiJoins::WiFiJoins(platform::wifi::WiFiService& service, platform::wifi::WiFiJoinInterface* joinInterface,
                     platform::QueuePtr networksQueue, Neighbours neighbours, Options options)
    : service_(service),
      joinInterface_(joinInterface),
      networksQueue_(std::move(networksQueue)),
      informationQueue_(platform::DispatchQueue::makeSerial("wifi-information-sync")),
      neighbours_(std::move(neighbours)),
      options_(options) {}

WiFiJoins::~WiFiJoins() { cancelCaptiveNetworkWait(); }

// ---- join through the join dialog ----

bool WiFiJoins::joinNetworkUsingZQWifiUIForNetwork(const std::optional<WiFiNetwork>& network) {
    // Cleared before anything can fail, so after a failed join the getters do not answer with the
    // credentials of an earlier network.
    resetSavedWiFiInformation();
    // Without a network the result carries an empty name, and the network that was joined is
    // looked up afterwards.
    platform::wifi::DisplayedScanResult result{network, network ? network->ssidString : std::string(), 3};
    // A refused right does not stop the join: the dialog is then handed an empty authorization.
    auto authorization = authorize();

    std::optional<Error> error;
    if (!joinInterface_) {
        error = Error(platform::wifi::kWiFiErrorDomain, platform::wifi::kErrorServiceUnavailable);
    } else {
        // The dialog waits for the person; its completion comes exactly once.
        auto answered = std::make_shared<std::promise<std::optional<Error>>>();
        // A promise throws when it is set a second time. The flag lets only the first answer
        // through, and the shared pointers keep both objects alive for as long as the callback is
        // held.
        auto once = std::make_shared<std::atomic<bool>>(false);
        auto future = answered->get_future();
        joinInterface_->joinScanResult(result, authorization, [answered, once](std::optional<Error> outcome) {
            if (!once->exchange(true)) answered->set_value(std::move(outcome));
        });
        // Blocks the calling thread until the dialog answers. There is no time limit here, and
        // cancelCaptiveNetworkWait does not reach this wait.
        error = future.get();
    }
    if (error) {
        HXLOGF_FAULT_AT(kJoinUsingUI, "Error joining network: {}", HXSafeErrorString(error));
        return false;
    }

    // When the caller named no network, the service's last joined network on the default interface
    // tells which one the dialog joined. Everything below is read back for that network.
    std::optional<WiFiNetwork> joined = network;
    if (!joined) {
        if (auto interfaceName = neighbours_.defaultInterface()) joined = service_.lastJoinedNetwork(*interfaceName);
    }
    if (!joined) {
        HXLOGF_FAULT_AT(kJoinUsingUI, "Error getting password: {}", platform::wifi::kErrorNotFound);
        return false;
    }
    // An open network has nothing to read back. It succeeds with the kept password and enterprise
    // data still empty from the reset above.
    if (!joined->isPasswordProtected()) {
        HXLOG_AT(kJoinUsingUI, "Network has open security");
        return true;
    }
    if (joined->isEnterprise()) {
        auto credentials = service_.storedEnterpriseCredentials(joined->ssid);
        if (credentials.status != 0) {
            HXLOGF_FAULT_AT(kJoinUsingUI, "Unable to retrieve 802.1x data. Error: {}", credentials.status);
            return false;
        }
        Value trust = service_.trustExceptions(kTrustDomain, joined->ssidString);
        // The trust is passed as a copy because it is tested just below. The credentials are kept
        // before that test, so they stay available even when missing trust makes the join answer
        // false.
        keepEnterpriseData(*joined, credentials.username, credentials.password, trust);
        if (trust.isNull()) {
            HXLOG_FAULT_AT(kJoinUsingUI, "No EAP Trust exception dictionary received");
            return false;
        }
        return true;
    }
    if (network && alreadyOnNetworkNamed(network->ssidString)) {
        HXLOG_AT(kJoinUsingUI, "Already on this network");
        return true;
    }
    // Reached only by a password-protected, non-enterprise network. A nonzero status fails the
    // whole call although the dialog's join itself went through.
    auto stored = service_.storedPassword(joined->ssid);
    if (stored.status != 0) {
        HXLOGF_FAULT_AT(kJoinUsingUI, "Error getting password: {}", stored.status);
        return false;
    }
    setPassword(std::move(stored.password));
    HXLOG_AT(kJoinUsingUI, "Successfully retrieved network password from lockrel");
    return true;
}

// ---- join by name ----

int WiFiJoins::joinNetwork(const std::string& name, bool hidden) { return joinNetwork(name, Secret(), hidden); }

int WiFiJoins::joinNetwork(const std::string& name, const Secret& password, bool hidden) {
    // The list's refreshes wait for the main thread while holding the queue:
    // a join by name from the main thread would never end.
    if (network::isOnMainQueue()) {
        HXLOGF_FAULT_AT(kJoinByName, "A join by name cannot run on the main thread (`{}')", name);
        return kFailed;
    }
    // A synchronous call from a serial queue onto itself would never return, so a caller already
    // on the queue runs the join directly.
    if (platform::DispatchQueue::current() == networksQueue_) return joinNetworkOnQueue(name, password, hidden);
    int result = kFailed;
    // Capturing by reference is sound because sync returns only after the block has run. The
    // caller waits for the whole join, including a captive login.
    networksQueue_->sync([&] { result = joinNetworkOnQueue(name, password, hidden); });
    return result;
}

// Runs on networksQueue_. A visible network must already be in the model's list, while a hidden
// one is looked for with a scan directed at its name. A hidden join without an interface leaves
// the network empty and ends as kFailed.
int WiFiJoins::joinNetworkOnQueue(const std::string& name, const Secret& password, bool hidden) {
    std::optional<WiFiNetwork> network;
    if (!hidden) {
        network = listedNetworkNamed(name);
    } else if (auto interfaceName = neighbours_.defaultInterface()) {
        network = scannedNetworkNamed(*interfaceName, name);
    }
    if (!network) {
        HXLOGF_AT(kJoinByName, "Invalid network name/SSID `{}' hidden={}", name, hidden ? 1 : 0);
        return kFailed;
    }
    // The password comes from the caller, but the user name is the one last given to
    // setEnterpriseUsername. It matters only when the network turns out to be enterprise.
    auto error = doAssociate(network, password, enterpriseUsername());
    return error ? resultForError(*error) : kJoined;
}

// Matches the name exactly. Entries without a string name, such as rows that carry only flags, are
// passed over, and a list that is not an array counts as empty.
std::optional<WiFiNetwork> WiFiJoins::listedNetworkNamed(const std::string& name) const {
    Value list = neighbours_.networkList();
    if (!list.arrayValue()) return std::nullopt;
    for (const Value& entry : *list.arrayValue()) {
        const Value* entryName = entry.find("NetworkName");
        if (!entryName || !entryName->stringValue() || *entryName->stringValue() != name) continue;
        // The first entry of that name decides; the placeholder has no network.
        const Value* object = entry.find("kKeyWirelessZQNetwork");
        return object ? WiFiNetwork::fromValue(*object) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<WiFiNetwork> WiFiJoins::scannedNetworkNamed(const std::string& interfaceName, const std::string& name) {
    auto scan = service_.scan(interfaceName, name);
    // A scan error is only logged. Networks that came with it are still searched, and without a
    // match the join fails as an unknown network.
    if (scan.error) {
        HXLOGF_AT(kJoinByName, "Scan for `{}' on {} failed: {}", name, interfaceName, HXSafeErrorString(scan.error));
    }
    for (const WiFiNetwork& network : scan.networks) {
        // The scan was asked for this name, but its results are still compared, so a network with
        // another name is never joined in its place.
        if (network.ssidString == name) return network;
    }
    return std::nullopt;
}

// Folds service errors into the four results of joinNetwork. A timed-out association gives 2, a
// wrong password gives 1, and a code not listed here gives 3.
int WiFiJoins::resultForError(const Error& error) {
    switch (error.code) {
        // Code 0 counts as success even when an error object is present, the same reading
        // authorize uses.
        case 0:
            return kJoined;
        case platform::wifi::kErrorAuthenticationFailed:
        case platform::wifi::kErrorEnterpriseCredentials:
        case platform::wifi::kErrorWrongPassword:
            return kCredentialsRefused;
        case platform::wifi::kErrorAssociationTimedOut:
            return kNoAnswer;
        default:
            return kFailed;
    }
}

// ---- association ----

std::optional<Error> WiFiJoins::doAssociate(const std::optional<WiFiNetwork>& network, const Secret& password,
                                            const std::optional<std::string>& enterpriseUsername) {
    // No network means nothing to do, not a failure. joinNetworkOnQueue rules this case out first,
    // because it would read the empty result as kJoined.
    if (!network) return std::nullopt;
    auto interfaceName = neighbours_.defaultInterface();
    if (!interfaceName) {
        Error error(platform::wifi::kWiFiErrorDomain, platform::wifi::kErrorNoInterface);
        HXLOGF_AT(kAssociate, "No Wi-Fi interface to join `{}': {}", network->ssidString, HXSafeErrorString(&error));
        return error;
    }
    platform::wifi::JoinRequest request;
    request.network = *network;
    request.remember = true;
    // The password travels in one place only: inside the enterprise credentials for an 802.1X
    // network, else as the request's own password.
    if (network->isEnterprise()) {
        request.enterprise = platform::wifi::EnterpriseCredentials{enterpriseUsername.value_or(""), password, false};
    } else {
        request.password = password;
    }
    if (auto error = service_.join(*interfaceName, request)) {
        HXLOGF_AT(kAssociate, "Error joining `{}' on interface {}: {}", network->ssidString, *interfaceName,
                  HXSafeErrorString(error));
        return error;
    }
    if (network->isEnterprise()) {
        Value trust = service_.trustExceptions(kTrustDomain, network->ssidString);
        // Missing trust does not undo the join here, unlike in the dialog path, which answers
        // false. The null value is kept along with the credentials.
        if (trust.isNull()) HXLOG_FAULT_AT(kAssociate, "No EAP Trust exception dictionary received");
        keepEnterpriseData(*network, enterpriseUsername.value_or(""), password, std::move(trust));
    }
    HXLOGF_AT(kAssociate, "Joined network `{}' on interface {}", network->ssidString, *interfaceName);
    // The network is already joined at this point, so a login that is cancelled or outlasts the
    // bound does not change the result. In a join by name the networks queue stays occupied
    // meanwhile, and no list refresh runs.
    if (networkIsCaptive()) waitForCaptiveLogin();
    return std::nullopt;
}

// Replaces all five enterprise values under a single lock, so they come from the same join. The
// user name is stored as bytes, the form its getter returns.
void WiFiJoins::keepEnterpriseData(const WiFiNetwork& network, const std::string& username, const Secret& password,
                                   Value trust) {
    std::lock_guard lock(mutex_);
    enterpriseNetworkSSID_ = network.ssid;
    enterpriseNetworkUsername_ = bytesOf(username);
    enterpriseNetworkPassword_ = password;
    enterpriseNetworkSSIDString_ = network.ssidString;
    EAPTrustExceptionDictionary_ = std::move(trust);
}

bool WiFiJoins::networkIsCaptive() {
    // Without a default interface the answer is false, and doAssociate then skips the login wait.
    auto interfaceName = neighbours_.defaultInterface();
    return interfaceName && service_.networkIsCaptive(*interfaceName);
}

// ---- the captive-network login ----

void WiFiJoins::waitForCaptiveLogin() {
    {
        // Clears a cancel left from before this wait; otherwise the first pause would end at once.
        // A cancel therefore affects only a wait that has already begun.
        std::lock_guard lock(mutex_);
        captiveWaitCancelled_ = false;
    }
    // Taken before the first pause, so that pause counts toward the bound. With the default
    // options the login is checked after about 5 seconds, then every second, and the wait is given
    // up once 600 seconds have passed.
    const platform::TimePoint start = platform::Clock::current().now();
    HXLOGF_AT(kAssociate, "Waiting for the captive-network login to finish (at most {} seconds)",
              seconds(options_.captiveWaitBound));
    if (!pause(options_.captiveFirstWait)) {
        HXLOG_AT(kAssociate, "The wait for the captive-network login was cancelled");
        return;
    }
    while (service_.captiveLoginIsRunning()) {
        if (platform::Clock::current().now() - start >= options_.captiveWaitBound) {
            HXLOGF_AT(kAssociate, "The captive-network login is still running after {} seconds; no longer waiting for it",
                      seconds(options_.captiveWaitBound));
            return;
        }
        if (!pause(options_.captiveRecheck)) {
            HXLOG_AT(kAssociate, "The wait for the captive-network login was cancelled");
            return;
        }
    }
    HXLOG_AT(kAssociate, "The captive-network login finished");
}

// Checks the cancel flag and publishes the wait under one lock. A cancel thus either comes first
// and is seen in the flag, or comes later and finds captivePause_ to signal.
bool WiFiJoins::pause(platform::Duration duration) {
    std::shared_ptr<platform::BoundedWait> wait;
    {
        std::lock_guard lock(mutex_);
        if (captiveWaitCancelled_) return false;
        wait = platform::BoundedWait::make(duration);
        captivePause_ = wait;
    }
    // The lock is not held during the wait, since cancelCaptiveNetworkWait needs it to signal. The
    // local pointer keeps the wait alive in the meantime.
    const bool cancelled = wait->wait();
    std::lock_guard lock(mutex_);
    captivePause_.reset();
    // The flag is read again, so a cancel that arrives just as the time runs out still counts.
    return !cancelled && !captiveWaitCancelled_;
}

void WiFiJoins::cancelCaptiveNetworkWait() {
    std::lock_guard lock(mutex_);
    // The flag covers the moments between two pauses, when there is no wait to signal, for
    // instance while the service is asked whether the login is running.
    captiveWaitCancelled_ = true;
    if (captivePause_) captivePause_->signal();
}

// ---- networks handed over by a nearby device ----

bool WiFiJoins::joinNetworkUsingProximityNetworks(const Value& networks,
                                                  const std::vector<std::optional<Secret>>& passwords) {
    // Held for the whole run, so a second caller blocks until the first has finished and then gets
    // its result. This lock is taken before mutex_, and that order must stay.
    std::lock_guard lock(proximityMutex_);
    if (proximityResult_) {
        HXLOGF_AT(kProximity, "Handed-over networks were already tried in this run (joined: {})",
                  *proximityResult_ ? "YES" : "NO");
        return *proximityResult_;
    }
    const bool joined = joinProximityNetworks(networks, passwords);
    // Whatever the first run answers is final, including false from a count mismatch. Call this
    // off the main thread: joinNetwork refuses each join there, and that false would be kept too.
    proximityResult_ = joined;
    return joined;
}

bool WiFiJoins::joinProximityNetworks(const Value& networks, const std::vector<std::optional<Secret>>& passwords) {
    const std::size_t count = networks.arrayValue() ? networks.arrayValue()->size() : 0;
    // Networks and passwords are paired by position, so unequal counts leave no sound pairing. Two
    // networks with one password join nothing and leave wasConnectedToWiFi untouched. A value that
    // is not an array counts as zero networks.
    if (count != passwords.size()) {
        HXLOGF_FAULT_AT(kProximity, "Count mismatch between networks ({}) and passwords ({})", count, passwords.size());
        return false;
    }
    HXLOGF_AT(kProximity, "Adding auto-join information for {} networks", count);
    for (std::size_t i = 0; i < count; ++i) {
        const Value& entry = (*networks.arrayValue())[i];
        auto network = WiFiNetwork::fromValue(entry);
        const Value* nameValue = entry.find("SSID_STR");
        const std::string name = nameValue && nameValue->stringValue() ? *nameValue->stringValue() : std::string();
        // The parsed network only checks that the entry is usable; the join below looks the name
        // up in the model's list. A bad entry is skipped, and the others keep their passwords
        // because the index still advances.
        if (!network || name.empty()) {
            HXLOGF_FAULT_AT(kProximity, "Error: {} when adding network with SSID: {}",
                            platform::wifi::kErrorInvalidArgument, name);
            continue;
        }
        // The join keeps the password when it succeeds: only the joined
        // network's password stays in the machine's store.
        const Secret password = passwords[i].value_or(Secret());
        HXLOGF_AT(kProximity, "Attempting to join network: {}", name);
        // The loop goes on after a success, so each valid entry gets its attempt. mutex_ is taken
        // only once joinNetwork has returned, because the join locks it as well.
        if (joinNetwork(name, password, false) == kJoined) {
            std::lock_guard lock(mutex_);
            didJoinNetworkUsingProximityData_ = true;
        }
    }
    // One successful join is enough for true: with three networks of which only the second joins,
    // the result is true.
    const bool joined = didJoinNetworkUsingProximityData();
    neighbours_.setWasConnectedToWiFi(joined);
    return joined;
}

// ---- saved join configuration ----

void WiFiJoins::saveNetworkWithCompletion(Completion completion) {
    auto interfaceName = neighbours_.defaultInterface();
    if (!interfaceName) {
        HXLOG_AT(kSave, "No wifi interface detected");
        // Without an interface the completion runs right here on the caller's thread and reports
        // no error, though nothing was saved.
        completion(std::nullopt);
        return;
    }
    informationQueue_->async([this, interfaceName = *interfaceName, completion = std::move(completion)] {
        auto saved = service_.saveJoinConfiguration(interfaceName);
        // A failed save leaves the earlier identifier in place, so a later restore still uses the
        // last configuration that was saved.
        if (!saved.error) {
            {
                // The lock ends with this block, before the completion runs, so the completion may
                // call the getters without deadlocking.
                std::lock_guard lock(mutex_);
                wifiJoinInformationUUID_ = saved.identifier;
            }
            HXLOGF_AT(kSave, "Saved joined wifi information with uuid: {}", saved.identifier);
        }
        completion(saved.error);
    });
}

void WiFiJoins::restoreSavedNetworkWithTimeout(unsigned seconds, Completion completion) {
    auto interfaceName = neighbours_.defaultInterface();
    if (!interfaceName) {
        HXLOG_AT(kRestore, "No wifi interface detected");
        completion(std::nullopt);
        return;
    }
    // The queue is serial, so a restore requested after a save runs once that save is done and
    // sees its identifier.
    informationQueue_->async([this, seconds, interfaceName = *interfaceName, completion = std::move(completion)] {
        restoreOnSyncQueue(seconds, interfaceName, completion);
    });
}

// Works through identifier, scan, restore and reachability in that order, and calls the completion
// exactly once on each path. It occupies informationQueue_ throughout, so later saves wait for it.
void WiFiJoins::restoreOnSyncQueue(unsigned seconds, const std::string& interfaceName, const Completion& completion) {
    auto identifier = wifiJoinInformationUUID();
    if (!identifier) {
        HXLOG_AT(kRestore, "No saved network uuid!");
        // Having nothing saved is reported without an error, just like a successful restore. Only
        // the log tells the two apart.
        completion(std::nullopt);
        return;
    }
    // Only the scan's error is used; the networks it found are dropped. A failed scan ends the
    // restore before the configuration is touched.
    if (auto scan = service_.scan(interfaceName); scan.error) {
        completion(scan.error);
        return;
    }
    if (auto error = service_.restoreJoinConfiguration(interfaceName, *identifier)) {
        completion(error);
        return;
    }
    if (neighbours_.waitForNetworkReachabilityWithTimeout(seconds)) {
        completion(std::nullopt);
        return;
    }
    HXLOG_FAULT_AT(kRestore, "Internet connection did not come back with successfully restored wifi configuration");
    // Inside this class the unqualified name means the class's own error domain, not the one in
    // platform::wifi used by the join errors. The description is the localized title from the
    // neighbours.
    completion(Error(kWiFiErrorDomain, kRestoreNoInternetCode,
                     Value::dictionary({{platform::kErrorLocalizedDescriptionKey, Value(neighbours_.internetRequiredTitle())}})));
}

// ---- authorization and what is kept ----

std::optional<platform::wifi::WiFiAuthorization> WiFiJoins::authorize() {
    auto error = service_.obtainWiFiRight();
    // An error object with code 0 still counts as having obtained the right.
    if (error && error->code != 0) {
        HXLOGF_FAULT_AT(kAuthorize, "Error obtaining auth: {}", HXSafeErrorString(error));
        return std::nullopt;
    }
    return platform::wifi::WiFiAuthorization{};
}

// Clears what joins read back or keep. The user name set for coming joins, the proximity flag and
// the saved configuration's identifier stay.
void WiFiJoins::resetSavedWiFiInformation() {
    std::lock_guard lock(mutex_);
    enterpriseNetworkSSID_.reset();
    enterpriseNetworkUsername_.reset();
    enterpriseNetworkPassword_.reset();
    enterpriseNetworkSSIDString_.reset();
    EAPTrustExceptionDictionary_ = Value();
    password_.reset();
}

bool WiFiJoins::alreadyOnNetworkNamed(const std::string& ssid) {
    auto interfaceName = neighbours_.defaultInterface();
    if (!interfaceName) return false;
    auto last = service_.lastJoinedNetwork(*interfaceName);
    // Compares the raw bytes of the network's name, so the text is converted first. Without an
    // interface or a last joined network the answer is false.
    return last && last->ssid == bytesOf(ssid);
}

// Like the other getters below, returns a copy made under the lock, so the caller's value does not
// change with a later join.
std::optional<Secret> WiFiJoins::password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void WiFiJoins::setPassword(std::optional<Secret> password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

// This is input for the next join by name. enterpriseNetworkUsername, by contrast, is what a past
// enterprise join left behind.
std::optional<std::string> WiFiJoins::enterpriseUsername() const {
    std::lock_guard lock(mutex_);
    return enterpriseUsername_;
}

void WiFiJoins::setEnterpriseUsername(std::optional<std::string> username) {
    std::lock_guard lock(mutex_);
    enterpriseUsername_ = std::move(username);
}

std::optional<Data> WiFiJoins::enterpriseNetworkSSID() const {
    std::lock_guard lock(mutex_);
    return enterpriseNetworkSSID_;
}

// Changes the bytes alone; the string form keeps the value keepEnterpriseData last gave it.
void WiFiJoins::setEnterpriseNetworkSSID(std::optional<Data> ssid) {
    std::lock_guard lock(mutex_);
    enterpriseNetworkSSID_ = std::move(ssid);
}

std::optional<Data> WiFiJoins::enterpriseNetworkUsername() const {
    std::lock_guard lock(mutex_);
    return enterpriseNetworkUsername_;
}

void WiFiJoins::setEnterpriseNetworkUsername(std::optional<Data> username) {
    std::lock_guard lock(mutex_);
    enterpriseNetworkUsername_ = std::move(username);
}

std::optional<Secret> WiFiJoins::enterpriseNetworkPassword() const {
    std::lock_guard lock(mutex_);
    return enterpriseNetworkPassword_;
}

void WiFiJoins::setEnterpriseNetworkPassword(std::optional<Secret> password) {
    std::lock_guard lock(mutex_);
    enterpriseNetworkPassword_ = std::move(password);
}

std::optional<std::string> WiFiJoins::enterpriseNetworkSSIDString() const {
    std::lock_guard lock(mutex_);
    return enterpriseNetworkSSIDString_;
}

Value WiFiJoins::EAPTrustExceptionDictionary() const {
    std::lock_guard lock(mutex_);
    return EAPTrustExceptionDictionary_;
}

// Once true it stays true, since nothing sets it back, resetSavedWiFiInformation included.
bool WiFiJoins::didJoinNetworkUsingProximityData() const {
    std::lock_guard lock(mutex_);
    return didJoinNetworkUsingProximityData_;
}

std::optional<std::string> WiFiJoins::wifiJoinInformationUUID() const {
    std::lock_guard lock(mutex_);
    return wifiJoinInformationUUID_;
}

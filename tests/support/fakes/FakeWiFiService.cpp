/*
 * Simulates a Wi-Fi service over in-memory tables guarded by one mutex. Setters prepare networks,
 * stored credentials and forced errors; the service calls read that state, and join ties it
 * together by finding the network, checking the credentials, noting the result and then telling
 * the SSID handler. The private helpers take no lock and rely on the caller holding it. The test's
 * observer and the SSID handler run with the mutex released, so they may call back into the
 * service.
 */
#include "support/fakes/FakeWiFiService.h"

#include <algorithm>

namespace fakes {

using platform::Data;
using platform::Error;
using platform::Value;
using namespace platform::wifi;

namespace {

// Copies the bytes one for one with no encoding check, so a lookup by Data finds an entry only if
// its name has exactly the same bytes.
std::string text(const Data& ssid) { return std::string(ssid.begin(), ssid.end()); }

Error wifiError(std::int64_t code) { return Error(kWiFiErrorDomain, code); }

}  // namespace

FakeWiFiService::FakeWiFiService() = default;

void FakeWiFiService::setInterfaces(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    interfaces_ = std::move(names);
}

void FakeWiFiService::addNetwork(WiFiNetwork network, std::string password, std::string username) {
    std::lock_guard lock(mutex_);
    // A test may give only the readable name and get the bytes from it; bytes it sets itself are
    // kept.
    if (network.ssid.empty()) network.ssid = ssidBytes(network.ssidString);
    // A repeated name is added, not replaced: scan lists both entries, while entryNamed, and so
    // join, uses the first.
    networks_.push_back({std::move(network), std::move(password), std::move(username)});
}

void FakeWiFiService::removeNetwork(const std::string& ssid) {
    std::lock_guard lock(mutex_);
    // The current and last joined names stay, as do stored credentials, so a network can vanish
    // from scans while still connected.
    std::erase_if(networks_, [&](const Entry& entry) { return entry.network.ssidString == ssid; });
}

void FakeWiFiService::setRSSI(const std::string& ssid, std::int64_t rssi) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : networks_) {
        if (entry.network.ssidString == ssid) entry.network.rssi = rssi;
    }
}

void FakeWiFiService::setScanError(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    scanError_ = std::move(error);
}

void FakeWiFiService::setJoinError(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    joinError_ = std::move(error);
}

void FakeWiFiService::setCaptiveLoginChecks(int checks) {
    std::lock_guard lock(mutex_);
    // Takes effect at the next successful join, which copies it into the running counter.
    captiveChecks_ = checks;
}

void FakeWiFiService::setWiFiRightDenied(bool denied) {
    std::lock_guard lock(mutex_);
    rightDenied_ = denied;
}

void FakeWiFiService::setMonitoringFails(bool fails) {
    std::lock_guard lock(mutex_);
    monitoringFails_ = fails;
}

void FakeWiFiService::setSaveError(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    saveError_ = std::move(error);
}

void FakeWiFiService::setRestoreError(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    restoreError_ = std::move(error);
}

void FakeWiFiService::setTrustExceptions(const std::string& ssid, Value exceptions) {
    std::lock_guard lock(mutex_);
    trust_[ssid] = std::move(exceptions);
}

void FakeWiFiService::setStoredEnterpriseCredentials(const std::string& ssid, std::string username,
                                                     std::string password) {
    std::lock_guard lock(mutex_);
    storedEnterprise_[ssid] = {std::move(username), std::move(password)};
}

void FakeWiFiService::setStoredPassword(const std::string& ssid, std::string password) {
    std::lock_guard lock(mutex_);
    storedPasswords_[ssid] = std::move(password);
}

void FakeWiFiService::setCurrentNetwork(const std::string& ssid) {
    std::lock_guard lock(mutex_);
    // Changes the connection without a join: the SSID handler is not called, nothing is stored and
    // the captive login counter keeps its value.
    current_ = ssid;
    lastJoined_ = ssid;
}

void FakeWiFiService::setJoinObserver(std::function<void(const JoinRequest&)> observer) {
    std::lock_guard lock(mutex_);
    joinObserver_ = std::move(observer);
}

std::optional<std::string> FakeWiFiService::currentSSID() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::map<std::string, std::string> FakeWiFiService::storedPasswords() const {
    std::lock_guard lock(mutex_);
    return storedPasswords_;
}

std::vector<std::string> FakeWiFiService::interfaceNames() {
    record("interfaceNames");
    std::lock_guard lock(mutex_);
    return interfaces_;
}

bool FakeWiFiService::powerOn(const std::string& interfaceName) {
    std::lock_guard lock(mutex_);
    auto it = power_.find(interfaceName);
    // An interface whose power was never set reads as off.
    return it != power_.end() && it->second;
}

std::optional<Error> FakeWiFiService::setPower(const std::string& interfaceName, bool on) {
    record("setPower " + interfaceName + " " + flag(on));
    std::lock_guard lock(mutex_);
    // Checked before the write, so a refused name leaves no entry in the power table.
    if (std::find(interfaces_.begin(), interfaces_.end(), interfaceName) == interfaces_.end())
        return wifiError(kErrorNoInterface);
    power_[interfaceName] = on;
    return std::nullopt;
}

ScanResult FakeWiFiService::scan(const std::string& interfaceName, const std::optional<std::string>& ssid) {
    record("scan " + interfaceName + (ssid ? " " + *ssid : std::string()));
    std::lock_guard lock(mutex_);
    ScanResult result;
    if (scanError_) {
        // A forced error comes with an empty network list.
        result.error = scanError_;
        return result;
    }
    for (const Entry& entry : networks_) {
        // With a name, only exact matches are returned; no match gives an empty list and no error.
        if (!ssid || entry.network.ssidString == *ssid) result.networks.push_back(entry.network);
    }
    return result;
}

// Call with the mutex held. The pointer leads into networks_, so it must not be used after the
// lock is released or the vector changes.
const FakeWiFiService::Entry* FakeWiFiService::entryNamed(const std::string& ssid) const {
    for (const Entry& entry : networks_) {
        if (entry.network.ssidString == ssid) return &entry;
    }
    return nullptr;
}

std::optional<WiFiNetwork> FakeWiFiService::currentNetwork(const std::string&) {
    std::lock_guard lock(mutex_);
    if (!current_) return std::nullopt;
    if (const Entry* entry = entryNamed(*current_)) return entry->network;
    // The name has no entry, as after removeNetwork, so the result carries just the name and its
    // bytes, with the other fields at their defaults.
    WiFiNetwork network;
    network.ssidString = *current_;
    network.ssid = ssidBytes(*current_);
    return network;
}

std::optional<WiFiNetwork> FakeWiFiService::lastJoinedNetwork(const std::string&) {
    std::lock_guard lock(mutex_);
    // Can differ from the current network, since restoreJoinConfiguration moves only the current
    // one.
    if (!lastJoined_) return std::nullopt;
    if (const Entry* entry = entryNamed(*lastJoined_)) return entry->network;
    WiFiNetwork network;
    network.ssidString = *lastJoined_;
    network.ssid = ssidBytes(*lastJoined_);
    return network;
}

std::optional<Error> FakeWiFiService::check(const Entry& entry, const JoinRequest& request) const {
    // Enterprise networks are decided here alone: both username and password must match, and the
    // request's personal password is not looked at.
    if (entry.network.isEnterprise()) {
        if (!request.enterprise) return wifiError(kErrorEnterpriseCredentials);
        if (request.enterprise->username != entry.username || request.enterprise->password.reveal() != entry.password)
            return wifiError(kErrorEnterpriseCredentials);
        return std::nullopt;
    }
    if (entry.network.isPasswordProtected() && request.password.reveal() != entry.password)
        return wifiError(kErrorWrongPassword);
    return std::nullopt;
}

// Call with the mutex held and only after check has passed, because the enterprise branch reads
// request.enterprise without testing it.
void FakeWiFiService::noteJoined(const std::string&, const Entry& entry, const JoinRequest& request) {
    const std::string& name = entry.network.ssidString;
    current_ = name;
    lastJoined_ = name;
    // A join that is not remembered still changes the current and last joined names, but stores no
    // credentials or trust.
    if (!request.remember) return;
    if (entry.network.isEnterprise()) {
        storedEnterprise_[name] = {request.enterprise->username, std::string(request.enterprise->password.reveal())};
        // Trust already present for the name is kept. For a network named Office, a first trusted
        // join stores the server name radius.Office.
        if (request.enterprise->trustServerCertificate && !trust_.count(name))
            trust_[name] = Value::dictionary({{"TrustedServerNames", Value::array({Value("radius." + name)})}});
    } else if (entry.network.isPasswordProtected()) {
        storedPasswords_.clear();
        storedPasswords_[name] = std::string(request.password.reveal());
    }
}

std::optional<Error> FakeWiFiService::join(const std::string& interfaceName, const JoinRequest& request) {
    record("join " + interfaceName + " " + request.network.ssidString);
    std::function<void(const JoinRequest&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and run outside it, so the observer can call a setter such as
        // setJoinError and affect this very join; with the lock held, that call would lock the
        // same mutex twice.
        observer = joinObserver_;
    }
    if (observer) observer(request);
    SSIDChangeHandler changed;
    {
        std::lock_guard lock(mutex_);
        // A forced error wins over an unknown network, which wins over wrong credentials. Each of
        // these returns before noteJoined, so a failed join keeps the previous connection.
        if (joinError_) return joinError_;
        const Entry* entry = entryNamed(request.network.ssidString);
        if (!entry) return wifiError(kErrorNetworkNotFound);
        if (auto error = check(*entry, request)) return error;
        noteJoined(interfaceName, *entry, request);
        // Set afresh by each successful join, so joining a network that is not captive ends a
        // login still being counted.
        captiveChecksLeft_ = entry->network.captive ? captiveChecks_ : 0;
        changed = ssidChanged_;
    }
    // Called once the new state is in place and the lock is free, so a handler that asks for
    // currentNetwork gets the joined one.
    if (changed) changed(interfaceName);
    return std::nullopt;
}

bool FakeWiFiService::networkIsCaptive(const std::string&) {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    const Entry* entry = entryNamed(*current_);
    return entry && entry->network.captive;
}

bool FakeWiFiService::captiveLoginIsRunning() {
    record("captiveLoginIsRunning");
    std::lock_guard lock(mutex_);
    if (captiveChecksLeft_ < 0) return true;
    if (captiveChecksLeft_ == 0) return false;
    // With the default of 3, the calls after a captive join answer true, true, true and then
    // false. A negative count returned earlier and never reaches this step.
    --captiveChecksLeft_;
    return true;
}

StoredPassword FakeWiFiService::storedPassword(const Data& ssid) {
    record("storedPassword " + text(ssid));
    std::lock_guard lock(mutex_);
    auto it = storedPasswords_.find(text(ssid));
    // The status carries the outcome: 0 when found, otherwise the not-found code with an empty
    // secret.
    if (it == storedPasswords_.end()) return {static_cast<int>(kErrorNotFound), {}};
    return {0, platform::Secret(it->second)};
}

StoredEnterpriseCredentials FakeWiFiService::storedEnterpriseCredentials(const Data& ssid) {
    record("storedEnterpriseCredentials " + text(ssid));
    std::lock_guard lock(mutex_);
    auto it = storedEnterprise_.find(text(ssid));
    if (it == storedEnterprise_.end()) return {static_cast<int>(kErrorNotFound), {}, {}};
    return {0, it->second.username, platform::Secret(it->second.password)};
}

Value FakeWiFiService::trustExceptions(const std::string& domain, const std::string& ssid) {
    record("trustExceptions " + domain + " " + ssid);
    std::lock_guard lock(mutex_);
    auto it = trust_.find(ssid);
    // The lookup uses the SSID alone; the domain appears only in the recorded call.
    return it == trust_.end() ? Value() : it->second;
}

SavedJoinConfiguration FakeWiFiService::saveJoinConfiguration(const std::string& interfaceName) {
    record("saveJoinConfiguration " + interfaceName);
    std::lock_guard lock(mutex_);
    // Returns before the counter moves, so a failed save uses up no identifier.
    if (saveError_) return {saveError_, {}};
    // The counter starts at 1, so the first identifier ends in 1 and the second in 2.
    std::string identifier = "00000000-0000-0000-0000-00000000000" + std::to_string(nextSave_++);
    savedConfigurations_[identifier] = current_.value_or("");
    return {std::nullopt, identifier};
}

std::optional<Error> FakeWiFiService::restoreJoinConfiguration(const std::string& interfaceName,
                                                               const std::string& identifier) {
    record("restoreJoinConfiguration " + interfaceName + " " + identifier);
    std::lock_guard lock(mutex_);
    if (restoreError_) return restoreError_;
    auto it = savedConfigurations_.find(identifier);
    if (it == savedConfigurations_.end()) return wifiError(kErrorNotFound);
    // Neither the last joined name nor the SSID handler is touched, and the saved entry stays, so
    // the same identifier can be restored again.
    current_ = it->second;
    return std::nullopt;
}

std::optional<Error> FakeWiFiService::obtainWiFiRight() {
    record("obtainWiFiRight");
    std::lock_guard lock(mutex_);
    if (rightDenied_) return Error("corvane.platform.Authorization", -60005);
    return std::nullopt;
}

std::optional<Error> FakeWiFiService::monitorSSIDChanges(SSIDChangeHandler handler) {
    std::lock_guard lock(mutex_);
    if (monitoringFails_) return wifiError(kErrorServiceUnavailable);
    // One handler is held at a time: a later call replaces it, while a call that fails above
    // leaves the earlier one in place.
    ssidChanged_ = std::move(handler);
    return std::nullopt;
}

}  // namespace fakes

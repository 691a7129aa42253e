/*
 * Plays a scripted fingerprint enrollment in a small stack of labels and buttons. Starting it
 * loads the result codes and free slots, and each touch then takes the next code, updates the
 * identities and reports to the delegate. The host's Cancel button leads to a confirmation in the
 * same view, which either ends the run or returns to the sensor. The mutex guards the identity
 * list, which the device operations may reach from other threads, and it is never held while the
 * delegate is called.
 */
#include "platform/biometrics/BiometricEnrollmentView.h"

#include "platform/biometrics/BiometricDeviceManager.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <string>

namespace platform::biometrics {
namespace {

struct Script {
    // With these defaults the first touch adds an identity and the second completes the
    // enrollment.
    std::vector<std::int32_t> results{1, 4};
    std::int64_t freeSlots = 3;
};

Script readScript() {
    Script script;
    auto facts = fs::readPropertyListFile(BiometricDeviceManager::machineFilePath(),
                                          {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!facts) return script;
    if (const Value* list = facts->find("EnrollmentResults"); list && list->isArray()) {
        // An array in the file replaces the defaults entirely. An empty one leaves no codes, so an
        // enrollment starts but touches do nothing.
        script.results.clear();
        for (const Value& entry : *list->arrayValue()) {
            if (auto code = entry.integerValue()) script.results.push_back(static_cast<std::int32_t>(*code));
        }
    }
    if (const Value* slots = facts->find("FreeIdentitySlots"); slots && slots->integerValue())
        script.freeSlots = *slots->integerValue();
    return script;
}

}  // namespace

std::shared_ptr<BiometricEnrollmentViewController> BiometricEnrollmentViewController::make(std::int64_t kind,
                                                                                           const std::string&) {
    // The description is loaded afresh for each request, so a change to the hardware entry counts
    // from the next call.
    if (kind != 1 || !BiometricDeviceManager::load().isFingerprintHardwareAvailable()) return nullptr;
    return std::make_shared<BiometricEnrollmentViewController>();
}

std::shared_ptr<ui::View> BiometricEnrollmentViewController::loadView() {
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->spacing.set(12);
    status_ = ui::TextField::label("Place your finger on the sensor");
    status_->accessibilityIdentifier.set(kStatusLabel);
    stack->addArrangedSubview(status_);
    sensor_ = std::make_shared<ui::Button>("Touch the Fingerprint Sensor", [this](ui::Control&) { touchSensor(); });
    sensor_->accessibilityIdentifier.set(kSensorButton);
    sensor_->accessibilityLabel.set("Touch the Fingerprint Sensor");
    stack->addArrangedSubview(sensor_);
    confirmation_ = ui::TextField::label("Stop adding your fingerprint? You can add one later in Settings.");
    stack->addArrangedSubview(confirmation_);
    stop_ = std::make_shared<ui::Button>("Stop Adding", [this](ui::Control&) { stopAdding(); });
    stop_->accessibilityIdentifier.set(kStopButton);
    stack->addArrangedSubview(stop_);
    keep_ = std::make_shared<ui::Button>("Keep Adding", [this](ui::Control&) { showConfirmation(false); });
    keep_->accessibilityIdentifier.set(kKeepButton);
    stack->addArrangedSubview(keep_);
    // Comes after all the controls are made, because showConfirmation() takes a set sensor_ as the
    // sign that the other three exist too.
    showConfirmation(false);
    return stack;
}

void BiometricEnrollmentViewController::showConfirmation(bool shown) {
    confirming_ = shown;
    // Before the view is loaded there is nothing to show or hide, and only the flag changes.
    if (!sensor_) return;
    sensor_->hidden.set(shown);
    confirmation_->hidden.set(!shown);
    stop_->hidden.set(!shown);
    keep_->hidden.set(!shown);
}

void BiometricEnrollmentViewController::confirmCancel() {
    if (!running_) return;
    view();
    showConfirmation(true);
}

void BiometricEnrollmentViewController::stopAdding() {
    if (!running_) return;
    showConfirmation(false);
    // The run is closed before the report, so a delegate that asks running() gets false, and one
    // that starts a new enrollment from its callback does not have it stopped again here.
    running_ = false;
    offerCancel(false);
    report(3, lastIdentity());
}

void BiometricEnrollmentViewController::offerCancel(bool offered) {
    if (host_.setCancelTitle && offered) host_.setCancelTitle("Cancel");
    if (host_.setCancelAction) {
        // The host keeps this action, so it holds the controller weakly: a strong pointer would
        // keep the controller alive for as long as the host has the action. shared_from_this()
        // needs the controller to be owned by a shared_ptr, as make() arranges.
        std::weak_ptr<BiometricEnrollmentViewController> weak =
            std::static_pointer_cast<BiometricEnrollmentViewController>(shared_from_this());
        host_.setCancelAction(offered ? std::function<void()>([weak] {
            if (auto self = weak.lock()) self->confirmCancel();
        })
                                      : std::function<void()>());
    }
    // The button is shown last, once its title and action are in place. When Cancel is withdrawn,
    // the action has already been replaced by an empty one.
    if (host_.setCancelHidden) host_.setCancelHidden(!offered);
}

std::optional<BiometricIdentity> BiometricEnrollmentViewController::lastIdentity() const {
    std::lock_guard lock(mutex_);
    if (identities_.empty()) return std::nullopt;
    return identities_.back();
}

void BiometricEnrollmentViewController::setProperty(const std::string& key, std::optional<Value> value) {
    // A missing value removes the key, after which hasProperty() answers false.
    if (value) {
        properties_[key] = std::move(*value);
    } else {
        properties_.erase(key);
    }
}

bool BiometricEnrollmentViewController::hasProperty(const std::string& key) const { return properties_.count(key) > 0; }

void BiometricEnrollmentViewController::startEnrollOperation() {
    view();
    const Script script = readScript();
    script_ = script.results;
    // Identities outlive a single enrollment, so those already held are taken off the file's
    // count: 3 slots with one identity enrolled leave 2.
    freeSlots_ = script.freeSlots - static_cast<std::int64_t>(identities().size());
    next_ = 0;
    running_ = true;
    if (status_) status_->stringValue.set("Place your finger on the sensor");
    showConfirmation(false);
    offerCancel(true);
    // Reported last, so the delegate hears of the start when the script, the slots and the Cancel
    // button are ready.
    report(0, std::nullopt);
}

// Ends the run silently: unlike stopAdding() it reports no code and leaves the Cancel button as it
// is. Touches are ignored until the next start.
void BiometricEnrollmentViewController::cancelBiometricOperation() { running_ = false; }

void BiometricEnrollmentViewController::touchSensor() {
    // A script without a 3 or 4 can run out while the enrollment still counts as running, so the
    // position is checked as well.
    if (!running_ || next_ >= script_.size()) return;
    std::int32_t code = script_[next_++];
    std::optional<BiometricIdentity> identity;
    if (code == 1) {
        if (freeSlots_ <= 0) {
            // The scripted 1 is reported as 10, without an identity, and the enrollment goes on
            // because only 3 and 4 end it.
            code = 10;
        } else {
            --freeSlots_;
            // made_ is not reset by a restart, so an identifier such as "finger-1" is not given
            // out twice by one controller, even after a removal.
            identity = BiometricIdentity{"finger-" + std::to_string(++made_), ""};
            std::lock_guard lock(mutex_);
            identities_.push_back(*identity);
        }
    } else {
        // Other codes carry the newest identity held, so the 4 of the default script comes with
        // the one added by the touch before. It is empty when none is held.
        identity = lastIdentity();
    }
    if (code == 4 || code == 3) {
        running_ = false;
        offerCancel(false);
    }
    if (status_) status_->stringValue.set(code == 4 ? "Fingerprint added" : "Lift and place your finger again");
    report(code, identity);
}

void BiometricEnrollmentViewController::report(std::int32_t code, const std::optional<BiometricIdentity>& identity) {
    if (auto delegate = delegate_.lock()) delegate->enrollResult(code, identity);
}

// Finds the identity by its uuid alone; the caller's name need not match the stored one. `change`
// runs with the mutex held, so it must not call identities() or lastIdentity(), which lock the
// same mutex.
bool BiometricEnrollmentViewController::changeIdentity(const BiometricIdentity& identity, std::string* error,
                                                      const std::function<void(std::vector<BiometricIdentity>::iterator)>& change) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(identities_.begin(), identities_.end(),
                              [&](const BiometricIdentity& known) { return known.uuid == identity.uuid; });
    if (found == identities_.end()) {
        if (error) *error = "no such identity";
        return false;
    }
    change(found);
    return true;
}

bool BiometricEnrollmentViewController::updateIdentity(const BiometricIdentity& identity, std::string* error) {
    return changeIdentity(identity, error, [&](auto found) { found->name = identity.name; });
}

bool BiometricEnrollmentViewController::removeIdentity(const BiometricIdentity& identity, std::string* error) {
    return changeIdentity(identity, error, [&](auto found) {
        // Erasing invalidates `found`, so it must not be used after this.
        identities_.erase(found);
        // Gives the slot back, so a later 1 in the script can use it.
        ++freeSlots_;
    });
}

std::vector<BiometricIdentity> BiometricEnrollmentViewController::identities() const {
    // The copy is made under the lock, so callers can walk the result while other threads rename
    // or remove identities.
    std::lock_guard lock(mutex_);
    return identities_;
}

}  // namespace platform::biometrics

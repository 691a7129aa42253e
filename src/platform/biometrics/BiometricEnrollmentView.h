#pragma once
// The biometric enrollment view (a stand-in drawn with our toolkit) and the
// identities it enrolls. It is asked for by kind (1: fingerprint) and exists
// only on a machine with fingerprint hardware. The hosting pane gives it the
// properties "IN_DRUMMET", "userid" and "credset" (the credential set made
// from the person's login password: never logged, and dropped once the
// enrollment is over), then starts the enrollment.
//
// The enrollment reports result codes to its delegate: 0 when it starts,
// then one code for each touch of the sensor (the button
// "FingerprintSensor"), taken in order from the script of
// services/biometrics.plist:
//
//   "EnrollmentResults"  array of integers, default [1, 4]: 1 an identity was
//                        added (it takes a free slot; with none free the
//                        code 10 is reported instead), 3 the person declined,
//                        4 the enrollment succeeded, 10 or any other code a
//                        failure. After the last code further touches do nothing.
//
// While an enrollment runs the view offers the host's Cancel button (through
// the host's buttons it is given): Cancel asks for a confirmation inside the
// view; "Stop Adding" (kStopButton) ends the enrollment as declined (code 3),
// "Keep Adding" (kKeepButton) goes back to the sensor.
//
// Identities are named and removed through the view's device. Enrolled
// identities are kept in the process (the stand-in service has no store).
//
// Main thread, except the device operations (any thread).

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

namespace platform::biometrics {

struct BiometricIdentity {
    std::string uuid;
    std::string name;
};

class BiometricEnrollmentDelegate {
public:
    virtual ~BiometricEnrollmentDelegate() = default;
    virtual void enrollResult(std::int32_t result, const std::optional<BiometricIdentity>& identity) = 0;
};

class BiometricEnrollmentViewController : public ui::ViewController {
public:
    static constexpr const char* kSensorButton = "FingerprintSensor";
    static constexpr const char* kStatusLabel = "FingerprintStatus";
    static constexpr const char* kStopButton = "FingerprintStopAdding";
    static constexpr const char* kKeepButton = "FingerprintKeepAdding";

    // The hosting pane's Cancel button, as the view drives it.
    struct HostButtons {
        std::function<void(bool hidden)> setCancelHidden;
        std::function<void(const std::string& title)> setCancelTitle;
        std::function<void(std::function<void()> action)> setCancelAction;
    };
    void setHostButtons(HostButtons buttons) { host_ = std::move(buttons); }
    // The confirmation Cancel shows (also what the host's Cancel runs).
    void confirmCancel();
    bool confirmingCancel() const { return confirming_; }

    // Nothing for another kind or without fingerprint hardware.
    static std::shared_ptr<BiometricEnrollmentViewController> make(std::int64_t kind, const std::string& bundleName);

    void setResultDelegate(std::weak_ptr<BiometricEnrollmentDelegate> delegate) { delegate_ = std::move(delegate); }
    void setProperty(const std::string& key, std::optional<Value> value);
    bool hasProperty(const std::string& key) const;

    // Starts (or restarts) the enrollment from the script's beginning.
    void startEnrollOperation();
    // Stops whatever the service is running.
    void cancelBiometricOperation();
    bool running() const { return running_; }

    // The device: names an identity, or removes it; false with `error` on failure.
    bool updateIdentity(const BiometricIdentity& identity, std::string* error = nullptr);
    bool removeIdentity(const BiometricIdentity& identity, std::string* error = nullptr);
    std::vector<BiometricIdentity> identities() const;

    // A touch of the sensor: the next scripted code.
    void touchSensor();

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void report(std::int32_t code, const std::optional<BiometricIdentity>& identity);
    void offerCancel(bool offered);
    void showConfirmation(bool shown);
    void stopAdding();
    std::optional<BiometricIdentity> lastIdentity() const;
    // Runs `change` on the identity with that UUID, under the lock.
    bool changeIdentity(const BiometricIdentity& identity, std::string* error,
                        const std::function<void(std::vector<BiometricIdentity>::iterator)>& change);

    std::weak_ptr<BiometricEnrollmentDelegate> delegate_;
    std::map<std::string, Value> properties_;
    std::vector<std::int32_t> script_;
    std::size_t next_ = 0;
    bool running_ = false;
    std::int64_t freeSlots_ = 3;
    int made_ = 0;
    std::shared_ptr<ui::TextField> status_;
    std::shared_ptr<ui::Button> sensor_;
    std::shared_ptr<ui::TextField> confirmation_;
    std::shared_ptr<ui::Button> stop_;
    std::shared_ptr<ui::Button> keep_;
    HostButtons host_;
    bool confirming_ = false;
    mutable std::mutex mutex_;
    std::vector<BiometricIdentity> identities_;
};

}  // namespace platform::biometrics

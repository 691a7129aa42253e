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
    mutable std::mutex mutex_;
    std::vector<BiometricIdentity> identities_;
};

}  // namespace platform::biometrics

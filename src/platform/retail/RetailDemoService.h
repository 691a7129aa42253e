#pragma once
// The platform's retail-demonstration service: whether this computer is a
// retail demonstration unit, and the steps of its demonstration enrollment.
// Every operation answers exactly once, on a queue of the service's own,
// never on the caller's thread; a service that is missing or silent answers
// as a failed one (not usable, not enrolled, refused, not downloaded, no
// users) within the service's bound.

#include "platform/foundation/Secret.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::retail {

// One demonstration user as the service supplies it.
struct RetailCredential {
    std::string userName;
    std::optional<std::string> fullName;
    Secret password;
    std::optional<bool> isAdminUser;
};

struct RetailValidation {
    bool answered = false;  // the service answered within its bound
    bool accepted = false;
    bool skipCodeEntry = false;  // the service asks that the code screen be skipped
};

struct RetailServiceStatus {
    // The service answers the credential fetch: it is usable.
    bool offersCredentials = false;
    bool offersDownload = false;
};

class RetailDemoService {
public:
    virtual ~RetailDemoService() = default;

    virtual void serviceStatus(std::function<void(RetailServiceStatus)> reply) = 0;
    virtual void isDeviceEnrolled(std::function<void(bool)> reply) = 0;
    virtual void validateCode(const Secret& code, std::function<void(RetailValidation)> reply) = 0;
    virtual void downloadPackage(std::function<void(bool downloaded)> reply) = 0;
    // The users in the service's order, each with its password.
    virtual void demoUserCredentials(std::function<void(std::vector<RetailCredential>)> reply) = 0;
    virtual void startDemoEnrollment(std::function<void()> done) = 0;
};

}  // namespace platform::retail

#pragma once
// What the single-sign-on registration objects ask of the platform's
// registration service. Every reply comes exactly once, on any thread; a
// service that does not answer within its bound answers its failure value
// (nothing to do, or an error).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::sso {

class SingleSignOnService {
public:
    struct NeedsToRunAnswer {
        bool needsToRun = false;
        bool registrationCompleted = false;
    };
    using NeedsToRunReply = std::function<void(NeedsToRunAnswer)>;
    // The context's names (SingleSignOnBusNames.h kContext*) or the error.
    using AuthenticateReply = std::function<void(std::optional<Value> context, std::optional<Error> error)>;
    using RegistrationReply = std::function<void(std::optional<Error> error)>;

    virtual ~SingleSignOnService() = default;

    // `registration` is one of the kRegistration* names.
    virtual void needsToRun(std::string registration, NeedsToRunReply reply) = 0;
    virtual void authenticate(std::string account, Secret password, AuthenticateReply reply) = 0;
    virtual void registerDevice(RegistrationReply reply) = 0;
    virtual void registerUser(RegistrationReply reply) = 0;
    virtual void saveCreatedUser(std::string userName, Secret password, std::function<void(bool)> reply) = 0;
};

}  // namespace platform::sso

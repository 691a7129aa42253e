#pragma once
// The account services' service-owners manager: signs the account of a
// service context in to its services, on the cloud back end (which keeps the
// account in the user's account store). A sign-in needs the identity token
// the authentication gave out, so it cannot be forged from results alone.
//
// Replies run once, on a thread of the back end's choosing.

#include "platform/cloudaccounts/CloudAccountBackEnd.h"
#include "platform/cloudaccounts/ServiceContext.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace platform::cloudaccounts {

class ServiceOwnersManager {
public:
    using DoneReply = std::function<void(bool success, std::optional<Error> error)>;
    using PerServiceReply = std::function<void(std::map<ServiceType, std::optional<Error>> outcomes)>;

    explicit ServiceOwnersManager(std::shared_ptr<CloudAccountBackEnd> backEnd) : backEnd_(std::move(backEnd)) {}

    // Every service the context has a sign-in context for; the store only
    // when its context may make the account active.
    void signInToAllServices(const ServiceContext& context, DoneReply reply);
    // The named services only; the outcome of each.
    void signInToServices(const ServiceContext& context, const std::set<ServiceType>& services, PerServiceReply reply);

    static const char* serviceName(ServiceType type);

private:
    std::shared_ptr<CloudAccountBackEnd> backEnd_;
};

}  // namespace platform::cloudaccounts

/*
 * Turns service types into the names the back end takes and asks it for one sign-in that covers
 * them together. signInToAllServices() picks the types from the context's map, while
 * signInToServices() takes the caller's set and spreads the single answer over it. Both need a
 * manager made with a non-null back end.
 */
#include "platform/cloudaccounts/ServiceOwnersManager.h"

#include "platform/cloudaccounts/CloudAccountServices.h"

#include <string>
#include <vector>

namespace platform::cloudaccounts {

const char* ServiceOwnersManager::serviceName(ServiceType type) {
    return type == ServiceType::Store ? "store" : "cloud";
}

void ServiceOwnersManager::signInToAllServices(const ServiceContext& context, DoneReply reply) {
    std::vector<std::string> services;
    for (const auto& [type, signInContext] : context.signInContexts) {
        const auto* store = std::get_if<StoreSignInContext>(&signInContext);
        // A store entry that holds another alternative is skipped just like one that may not make
        // the account active. A cloud entry passes whatever it holds.
        if (type == ServiceType::Store && (!store || !store->canMakeAccountActive))
            continue;
        services.push_back(serviceName(type));
    }
    backEnd_->signIn(context.accountName, context.identityToken, std::move(services), std::move(reply));
}

void ServiceOwnersManager::signInToServices(const ServiceContext& context, const std::set<ServiceType>& services,
                                            PerServiceReply reply) {
    std::vector<std::string> names;
    for (ServiceType type : services)
        names.push_back(serviceName(type));
    // The set is captured by copy, since the answer may come after the caller's set is gone.
    backEnd_->signIn(context.accountName, context.identityToken, std::move(names),
                     [services, reply = std::move(reply)](bool success, std::optional<Error> error) {
                         std::map<ServiceType, std::optional<Error>> outcomes;
                         for (ServiceType type : services) {
                             // An empty error marks success in the map, so a failure without an
                             // error gets a substitute; otherwise it would read as a sign-in that
                             // worked.
                             if (success)
                                 outcomes[type] = std::nullopt;
                             else
                                 outcomes[type] = error ? error : CloudAccountServices::unavailableError();
                         }
                         reply(std::move(outcomes));
                     });
}

}  // namespace platform::cloudaccounts

/*
 * Sends one login secret to the user trampoline as an asynchronous call and reports through `done`
 * whether it was accepted. handOver() asks for the listener at the time of each call, so the
 * object can be built before the daemon serves. The log lines carry the uid and the outcome, never
 * the secret.
 */
#include "platform/services/sysadmin/LoginSecretHandOver.h"

#include "platform/ipc/Call.h"
#include "platform/ipc/InterfaceDescription.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/services/useragent/LoginSecretContract.h"
#include "platform/services/useragent/UserAgentContract.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <variant>

namespace platform::services::sysadmin {

LoginSecretHandOver::LoginSecretHandOver(std::function<ipc::ServiceListener*()> listener)
    : listener_(std::move(listener)) {}

void LoginSecretHandOver::handOver(std::uint32_t uid, Secret secret, std::function<void(bool)> done) {
    ipc::ServiceListener* listener = listener_ ? listener_() : nullptr;
    // Without a listener `done` runs before handOver() returns; otherwise it runs from one of the
    // two callbacks below.
    if (!listener) {
        log_.write(log::Level::Error, fmt::format("The login secret of uid {} was not handed over: not serving", uid));
        done(false);
        return;
    }
    // Both callbacks need the same `done`, which can be moved only once, so they share it. They
    // also capture `this` for the log, so this object must outlive the call.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    listener->callPeer(
        useragent::kTrampolineServiceName, useragent::kTrampolineObjectPath, useragent::kLoginSecretInterfaceName,
        ipc::Call{ipc::InterfaceDescription::memberNameForSelector(useragent::kHandOverLoginSecretSelector),
                  ipc::packArguments(std::optional<Secret>(std::move(secret)), uid),
                  {ipc::WireType::Bool},
                  useragent::kHandOverLoginSecretTimeout},
        [this, uid, finish](ipc::Arguments answer) {
            // An empty answer, one of another type and a plain false all count as refused; testing
            // the type first keeps std::get from throwing.
            const bool handed = !answer.empty() && std::holds_alternative<bool>(answer[0]) && std::get<bool>(answer[0]);
            if (handed)
                log_.write(log::Level::Default, fmt::format("Handed the login secret of uid {} to its agent", uid));
            else
                log_.write(log::Level::Error,
                           fmt::format("The login secret of uid {} was not handed over: the trampoline refused it", uid));
            (*finish)(handed);
        },
        [this, uid, finish](const Error& error) {
            log_.write(log::Level::Error,
                       fmt::format("The login secret of uid {} was not handed over: {}", uid, error.description()));
            (*finish)(false);
        });
}

}  // namespace platform::services::sysadmin

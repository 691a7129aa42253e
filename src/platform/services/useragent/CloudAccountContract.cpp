/*
 * Builds the table of cloud calls once and looks entries up by selector. Each entry pairs a wire
 * signature, deduced from the In and Out lists, with the reply used when no answer comes. The
 * selector constants are the keys, so a call needs its entry here before operation() can find it.
 */
#include "platform/services/useragent/CloudAccountContract.h"

#include "platform/foundation/Secret.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace platform::services::useragent {

using ipc::In;
using ipc::Out;
using ipc::packArguments;

namespace {

using Obj = Value;
using Sec = std::optional<Secret>;
using Err = std::optional<Error>;

// The In and Out parameters are empty tags that only carry types, so the signature is deduced from
// them.
template <typename... I, typename... O>
AgentOperation op(const char* selector, In<I...>, Out<O...>, ipc::Arguments defaultReply) {
    return AgentOperation{
        ipc::MemberDescription{selector, ipc::wireTypesOf<I...>(), ipc::wireTypesOf<O...>(), {}},
        std::move(defaultReply), true};
}

Err unavailable() {
    return Error(kCloudAuthenticationErrorDomain, kCloudServiceUnavailable,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value("The account service did not answer.")}}));
}

}  // namespace

const std::vector<AgentOperation>& CloudAccountContract::operations() {
    // Each packed reply must follow its Out list in order and type; hence the explicit Err around
    // the storage error. The static vector keeps references from operation() valid.
    static const std::vector<AgentOperation> operations = {
        op(kCloudAuthenticateSelector, In<Obj, Sec, Sec, Sec>{}, Out<Obj, Sec, Err>{},
           packArguments(Value(), Sec(), unavailable())),
        op(kCloudSignInSelector, In<Obj, Sec, Obj>{}, Out<bool, Err>{}, packArguments(false, unavailable())),
        op(kCloudSignedInAccountsSelector, In<>{}, Out<Obj>{}, packArguments(Value::array())),
        op(kCloudRemoveAccountSelector, In<Obj>{}, Out<bool, Err>{}, packArguments(false, unavailable())),
        op(kCloudStoragePlansSelector, In<>{}, Out<Obj>{}, packArguments(Value::array())),
        op(kCloudPurchaseStorageSelector, In<Obj, Obj>{}, Out<bool, Err>{},
           packArguments(false, Err(Error(kCloudStorageErrorDomain, kCloudStorageUnavailable)))),
        op(kCloudFamilyCircleSelector, In<Obj>{}, Out<Obj>{}, packArguments(Value())),
    };
    return operations;
}

const AgentOperation& CloudAccountContract::operation(const char* selector) {
    for (const AgentOperation& operation : operations()) {
        if (operation.member.selector == selector)
            return operation;
    }
    // An unlisted selector is a programming mistake, so it throws rather than returning a default.
    throw std::logic_error(std::string("no cloud operation ") + selector);
}

}  // namespace platform::services::useragent

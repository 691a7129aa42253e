/*
 * Answers the questions that several eligibility rules share. The two agent answers are computed
 * inside their cache's lock, so concurrent callers wait for one question. An agent that does not
 * reply counts as NO, and that NO is stored too.
 */
#include "flow/eligibility/HXEligibilityCommon.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/systeminfo/SystemInformation.h"

namespace {

HXOnceAnswer<bool> targetUserIsAdmin;
HXOnceAnswer<bool> targetUserHasSkipDrummetSet;

constexpr std::chrono::seconds kDrummetPasswordWait{300};

}  // namespace

bool HXTargetUserIsAdmin(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return targetUserIsAdmin.stored().value_or(false);
    return targetUserIsAdmin.get(
        [&] { return HXAskAgentFlag(userAgent, &HXUAProtocol::userIsAdmin).value_or(false); });
}

bool HXTargetUserHasSkipDrummetSet(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return targetUserHasSkipDrummetSet.stored().value_or(false);
    return targetUserHasSkipDrummetSet.get(
        [&] { return HXAskAgentFlag(userAgent, &HXUAProtocol::userHasSkipDrummetSet).value_or(false); });
}

std::optional<platform::Secret> getDrummetPassword(const std::shared_ptr<HXSAConnectionProtocol>& daemon) {
    if (!daemon) return std::nullopt;
    auto password = HXWaitForAnswer<std::optional<platform::Secret>>(kDrummetPasswordWait, [&](auto deliver) {
        // The callback takes its own copy of deliver, because the parameter is gone once the
        // enclosing lambda returns.
        daemon->getDrummetPassword([deliver](std::optional<platform::Secret> secret) {
            HXLOGF_AT("getDrummetPassword", "Get drummet credentials :{}", secret ? "success" : "failure");
            deliver(std::move(secret));
        });
    });
    // There are two layers: an empty outer optional means that time ran out, while an empty inner
    // one is a reply without a password and is returned as it is.
    if (!password) {
        HXLOG_AT("getDrummetPassword", "Get drummet credentials : timed out");
        return std::nullopt;
    }
    return std::move(*password);
}

bool HXIsProAllInOneModel() {
    const auto model = platform::systeminfo::SystemInformation::modelName();
    // Searching backwards from position 0 can match only at the start, so "CorvaneStudioPro1,1"
    // passes and "MyCorvaneStudioPro" does not.
    return model && model->rfind(kHXProAllInOneModelPrefix, 0) == 0;
}

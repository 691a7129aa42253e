#pragma once
// The rules of the panes that follow the cloud-account sign-in: the
// credential-store sync pane and the cloud drive pane, the silent
// re-authentication that prepares them, the start of the cloud
// data-protection enrollment and the ephemeral sign-in of the setup user's
// own context. Decisions are logged; questions to the per-user agent block
// their caller; without an agent each answers NO at once.
//
// "Signed in" is the cloud sign-in cache's answer for the user agent. Where a
// rule may run without a state object it takes the cache as an argument.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXCirrantUtilitiesProtocol;
class HXUAProtocol;
class SetupStateManager;

// The account store's data class of cloud documents.
inline constexpr const char* kHXCirrantDocumentsDataClass = "corvane.Dataclass.Ubiquity";

// The silent re-authentication of the signed-in user (at most 600 seconds);
// its result is kept for the process. A user already marked as signed in
// counts as signed in: YES, and no sign-in is made.
bool _HXPrepareForPostCirrantLoginPanes(SetupStateManager& setupStateManager);

bool HXTargetUserGetsVexaSyncUpsell(SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent);
// The override when one was set, else the agent's answer (asked every time).
bool HXTargetUserScreenLockIsEnabled(const std::shared_ptr<HXUAProtocol>& userAgent);
void HXSetScreenLockEnabledOverride(bool enabled);

// `setupStateManager` may be null.
bool HXTargetUserGetsCirrantDriveUpsell(SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent,
                                        const std::shared_ptr<HXCirrantUtilitiesProtocol>& cirrantUtilities);
// The first call decides for the process.
bool HXCheckServerForCirrantDriveUpsell(const std::optional<std::string>& accountID,
                                        SetupStateManager* setupStateManager,
                                        const std::shared_ptr<HXUAProtocol>& userAgent);
bool HXTargetUserCirrantDriveMigrationRequired(const std::shared_ptr<HXUAProtocol>& userAgent,
                                               const std::shared_ptr<HXCirrantUtilitiesProtocol>& cirrantUtilities);
bool HXTargetUserCirrantServiceIsEnabled(const std::string& service, const std::shared_ptr<HXUAProtocol>& userAgent);
bool HXTargetUserCirrantServiceCanBeEnabled(const std::string& service,
                                            const std::shared_ptr<HXUAProtocol>& userAgent);
void HXDisableCirrantDriveForTargetUser(const std::shared_ptr<HXUAProtocol>& userAgent);

// Status (12 when nothing could be asked), status information, devices.
using HXVexaEnrollmentStatusCompletion =
    std::function<void(std::int64_t status, std::optional<platform::Value> statusInfo,
                       std::optional<platform::Value> devices)>;
// Returns at once; the work and the completion run on a user-initiated
// global queue. Without a state object the status is 12.
void HXDetermineTargetUserVexaEnrollmentStatus(const std::shared_ptr<SetupStateManager>& setupStateManager,
                                               platform::Secret localSecret,
                                               HXVexaEnrollmentStatusCompletion completion);

// The ephemeral sign-in of the setup user's own context. It needs the cloud
// sign-in service, which this program does not have yet: as the setup user
// the gap is logged and the answer is NO.
bool HXEphemerallyLogInUser(SetupStateManager& setupStateManager);

#pragma once
// The flow item of kind CorvaneAccountSignIn: in the per-user run that
// follows the switch into the new account, the person signs in to the cloud
// account by confirming on the nearby phone that set this computer up,
// instead of typing the account's password. It runs only online, with the
// target user's login password known (the agent keeps it), with a message
// session to the phone from the daemon, and when the run was launched by the
// switch of users (launch reason 12). A sign-in marks the proximity sign-in,
// the terms and the login as done, so the password sign-in panes after it
// pass over; anything else marks them not done, so those panes run.
//
// needsToRun() and flowItemCompleted() run on the flow's threads; the agent,
// daemon and management replies resume them on theirs. Each reply is made
// exactly once; every wait on another process has the bound of its operation.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXMiniDrummetLaunchReason.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CirrantManagerProtocol;
class CloudConfigurationManagerProtocol;
class CorvaneAccountSignInViewController;
class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class NetworkingManagerProtocol;
class PreloginTasksManagerProtocol;
class ProximitySetupManagerProtocol;

class CorvaneAccountSignInFlowItem : public HXFlowItem, public std::enable_shared_from_this<CorvaneAccountSignInFlowItem> {
public:
    struct Parts {
        HXMiniDrummetLaunchReason launchReason = HXMiniDrummetLaunchReason::None;
        std::shared_ptr<ProximitySetupManagerProtocol> proximityManager;
        std::shared_ptr<HXUAProtocol> useragent;
        std::shared_ptr<CirrantManagerProtocol> cloudManager;
        std::shared_ptr<PreloginTasksManagerProtocol> preloginTasksManager;
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager;
        std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager;
        std::shared_ptr<NetworkingManagerProtocol> networkingManager;
    };
    // Makes the pane from the session, the password and the analytics manager.
    using PaneMaker = std::function<std::shared_ptr<PelwickViewController>(
        platform::ipc::SecretDictionary session, platform::Secret localPassword, std::shared_ptr<HXAnalyticsManagerProtocol>)>;

    explicit CorvaneAccountSignInFlowItem(Parts parts, PaneMaker makePane = {});
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    // Back from the next pane only while the proximity sign-in is not done.
    bool allowsNavigatingBack() const override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    bool hasLocalPassword() const;
    platform::ipc::SecretDictionary proximitySession() const;

private:
    void askForSession(NeedsToRunReply reply);
    void decide(NeedsToRunReply reply);

    Parts parts_;
    PaneMaker makePane_;
    mutable std::mutex mutex_;
    platform::ipc::SecretDictionary proximitySession_;
    std::optional<platform::Secret> localPassword_;
    std::shared_ptr<PelwickViewController> viewController_;
};

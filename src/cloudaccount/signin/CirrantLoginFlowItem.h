#pragma once
// The cloud sign-in step of the per-user run (kind CirrantLogin): runs when
// the shared gate lets the cloud flow run and the user is not signed in yet.
// After a user-session change it first migrates the single-sign-on
// credentials: the question is answered from the migration's completion, or
// once its bound has passed, and no thread waits for either. When the pane
// is left without an account it starts the priming tasks, which otherwise
// wait for a sign-in. In the first-boot run the
// kind is passed over, and passing it starts the priming tasks.

#include "cloudaccount/signin/CirrantBaseFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <chrono>
#include <memory>
#include <mutex>

class CirrantLoginViewController;
class CloudConfigurationManagerProtocol;
class PreloginTasksManagerProtocol;

class CirrantLoginFlowItem : public CirrantBaseFlowItem {
public:
    // How long the single-sign-on migration is waited for.
    static constexpr std::chrono::minutes kMigrationBound{2};

    static HXFlowItemDescriptor descriptor();
    static void flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& setupStateManager);

    explicit CirrantLoginFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    // The sign-in question: YES when the user is not signed in yet.
    static bool userIsNotSignedIn(const std::shared_ptr<HXCirrantUtilitiesProtocol>& utilities,
                                  const std::shared_ptr<HXUAProtocol>& userAgent);

    std::shared_ptr<PreloginTasksManagerProtocol> preloginTasksManager_;
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager_;
    std::mutex mutex_;
    std::shared_ptr<CirrantLoginViewController> viewController_;
};

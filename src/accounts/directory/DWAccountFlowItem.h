#pragma once
// The flow item of kind DWAccount: shows the directory or cloned account
// pane before the create-account pane, turns the person's choice into the
// LocalUserAccountManager's record, and either has the account made at once
// (a network or the installer's account) or lets the create-account pane
// that follows make it (a new local account).
//
// needsToRun() and flowItemCompleted() are asked on the flow controller's
// threads; every read of the pane and every verdict written to it hops to
// the main thread, and the directory look-ups and the account's creation
// run on a global queue, where they may block.

#include "accounts/AccountCreationBaseFlowItem.h"
#include "accounts/directory/CreateDWAccountTexts.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/foundation/Secret.h"

#include <functional>
#include <memory>
#include <string>

class CreateDWAccountController;

class DWAccountFlowItem : public AccountCreationBaseFlowItem, public std::enable_shared_from_this<DWAccountFlowItem> {
public:
    using Prepared = std::function<void(bool ready)>;

    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    using AccountCreationBaseFlowItem::AccountCreationBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    // One per account type; each answers once whether the record is ready to apply.
    void prepareDirwellAccount(Prepared prepared);
    void prepareLocalAccount(Prepared prepared);
    void prepareClonedAccount(Prepared prepared);

private:
    std::shared_ptr<CreateDWAccountController> pane();
    void prepare(CreateAccountType type, Prepared prepared);
    void applyPrepared(bool ready, CompletionReply reply);
    void lookUpDirwellUser(std::string username, platform::Secret password, Prepared prepared);

    std::shared_ptr<CreateDWAccountController> dwViewController_;
};

#pragma once
// What every account item of a first-boot setup decides first: whether an
// account may be created on this machine at all. An administrator already on
// disk blocks it unless device management made that administrator, the
// operating-system installer left one behind (with its setup record), or an
// internal build asks for it; an account already committed in this run
// blocks it too.
//
// Built on the flow controller's thread; needsToRun() asks and never acts.

#include "flow/engine/HXFlowItem.h"

#include <memory>
#include <optional>

class CloudConfigurationManagerProtocol;
class LocalUserAccountManager;
class SetupStateManager;

class AccountCreationBaseFlowItem : public HXFlowItem {
public:
    AccountCreationBaseFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                                std::shared_ptr<LocalUserAccountManager> localUserAccountManager);

    // The state object's account manager, when it is the real one: without it
    // (the per-user run) no account item can be built.
    static std::shared_ptr<LocalUserAccountManager> localUserAccountManagerOf(const SetupStateManager& state);
    // The state object's enrollment configuration; nothing without a state object.
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfiguration() const;

    // An installer-created account exists and its setup record is in place; computed once.
    bool hasVrexUser();
    bool allowsAccountCreationWithExistingAdmin();
    // The base decision; answers synchronously.
    bool baseNeedsToRun();
    void needsToRun(NeedsToRunReply reply) override { reply(baseNeedsToRun()); }

    // The installer's administrator named by the setup record exists.
    static bool installUserExists();

protected:
    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<LocalUserAccountManager> localUserAccountManager_;

private:
    std::optional<bool> hasVrexUser_;
};

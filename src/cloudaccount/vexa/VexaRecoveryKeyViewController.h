#pragma once
// Takes the account's recovery key when the agent offers it (status 9) or
// requires it (status 10): it hosts the platform's recovery-key entry. A key
// the agent does not accept (its answer stays 9 or 10) is refused in the
// entry; any other answer goes through the shared dispatch. When the key is
// only offered, Back returns to the previous pane.

#include "cloudaccount/vexa/VexaViewControllerBase.h"
#include "platform/foundation/Error.h"

namespace platform::cloudaccounts {
class RecoveryKeyEntry;
}

class VexaRecoveryKeyViewController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "SecondPartyHostView";
    static constexpr const char* kIdentifier = "VexaEnterRecoveryKey";
    static constexpr const char* kLogicalSection = "Cirrant";

    VexaRecoveryKeyViewController();
    ~VexaRecoveryKeyViewController() override;

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    bool requireRecoveryKeyEntry() const;
    std::shared_ptr<platform::cloudaccounts::RecoveryKeyEntry> recoveryKeyViewController();

    void validateRecoveryKey(platform::Secret key, std::function<void(bool, std::optional<platform::Error>)> completion);
    void userCancelledRecoveryKeyEntry();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::cloudaccounts::RecoveryKeyEntry> recoveryKeyViewController_;
};

#pragma once
// The anti-theft lock notice: this computer is locked to another cloud
// account, named in masked form. The pane only informs; Continue goes on.
// The body text is composed once, when the template is first built (when
// the pane is first shown). Main thread.

#include "app/panes/PelwickViewController.h"

#include <mutex>
#include <optional>
#include <string>

class SetupStateManager;

class HXTetherlockViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "SeekraTetherlock";

    HXTetherlockViewController();

    // The masked name of the account the locating service is tied to (the
    // cloud account name when none is known, the empty text when neither).
    std::string obfuscatedSeekraCorvaneID() const;
    // The same worked out ahead, off the main thread (it may ask the daemon).
    static std::string obfuscatedSeekraCorvaneID(SetupStateManager* state);
    void setObfuscatedSeekraCorvaneID(std::string masked);

    void willBecomeVisible() override;
    void didBecomeVisible() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void buildTemplate();
    std::string bodyText() const;
    bool built_ = false;
    mutable std::mutex nameMutex_;
    std::optional<std::string> maskedName_;
};

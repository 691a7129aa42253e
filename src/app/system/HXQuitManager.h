#pragma once
// The quit manager: may the user quit setup now, and, when the user asks to
// quit, restart or shut down, which confirmation is shown and what each
// answer does.
//
// Protocol. The application delegate makes the one manager of the process
// when launching finishes (std::make_shared: the sheet's completion holds it
// weakly), after the state object, and keeps it for the whole run. It asks
// allowedToExit() and userConfirmedQuit() when the application is asked to
// terminate, and promptForExitWith(2) when the user's quit request needs a
// confirmation; the maker menu asks promptForExitWith(0 or 1). Main thread.
//
// The confirmation is a critical alert shown as a sheet on the application's
// main window: its first button ("Continue Setup") leaves setup running, its
// second (destructive) one confirms and then quits through the application,
// or shuts down or restarts through the lifecycle manager. Without a main
// window the same alert runs as an application-modal alert, started from the
// main queue so that the request still returns at once.
//
// Texts come from the string table kStringTable; a missing key shows itself.

#include "app/system/HXQuitManagerProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FrankenDrummetManagerProtocol;
class HXQuitManagerHost;
class SetupStateManager;

namespace platform::ui {
class Alert;
}

class HXQuitManager : public HXQuitManagerProtocol, public std::enable_shared_from_this<HXQuitManager> {
public:
    static constexpr const char* kStringTable = "QuitManager";

    // `appDelegate` is held weakly (it owns the manager); the state object and
    // the lifecycle manager strongly.
    HXQuitManager(std::weak_ptr<HXQuitManagerHost> appDelegate, std::shared_ptr<SetupStateManager> setupStateManager,
                  std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager);
    ~HXQuitManager() override;
    HXQuitManager(const HXQuitManager&) = delete;
    HXQuitManager& operator=(const HXQuitManager&) = delete;

    // A reason outside 0 to 2 is a caller's fault: logged, nothing shown.
    void promptForExitWith(std::int64_t quitReason) override;
    // Logs why; no other effect.
    bool allowedToExit() override;
    bool userConfirmedQuit() const override { return userConfirmedQuit_.load(); }
    void setUserConfirmedQuit(bool value) override { userConfirmedQuit_.store(value); }

    const std::string& cancelButtonString() const { return cancelButtonString_; }

protected:
    enum class SetupState { noAccount = 0, hasAccount = 1, migration = 2, fallback = 3 };
    // The action of the alert's confirm button.
    enum class AlertButtonKind { cancel = 0, quit = 1, shutdown = 2, restart = 3 };

    virtual SetupState currentSetupState();
    // The key of the alert's body text.
    virtual std::string informativeText(QuitReason reason, SetupState setupState);

private:
    struct AlertContent {
        std::string titleKey;
        std::string confirmButtonKey;
        AlertButtonKind action;
    };
    static std::optional<QuitReason> quitReasonFromRaw(std::int64_t raw);
    static AlertContent alertContent(QuitReason reason, SetupState state);
    std::shared_ptr<platform::ui::Alert> makeAlert(QuitReason reason);
    void present(std::shared_ptr<platform::ui::Alert> alert, AlertButtonKind action);
    void alertEnded(long response, AlertButtonKind action);
    std::string localized(const std::string& key) const;

    std::weak_ptr<HXQuitManagerHost> appDelegate_;
    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    std::atomic<bool> userConfirmedQuit_{false};
    std::string cancelButtonString_;
};

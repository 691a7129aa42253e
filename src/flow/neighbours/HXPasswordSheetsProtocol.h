#pragma once
// The account subsystem's login-password sheets, as the data-protection panes
// of the cloud-account subsystem ask for them: the local-password prompt and
// the two sheets that give the user a login password apart from the cloud
// password. The account subsystem's registration installs the one instance;
// without it the password held is nothing, no sheet shows and every
// completion answers nothing at once.
//
// Completions run exactly once, on the main thread when a sheet was shown.

#include "platform/foundation/Secret.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class HXUAProtocol;
class SetupStateManager;
namespace platform::ui {
class Window;
}

class HXPasswordSheetsProtocol {
public:
    using SecretCompletion = std::function<void(std::optional<platform::Secret> password)>;
    using AdminCompletion = std::function<void(std::uint32_t uid, std::optional<platform::Secret> password)>;
    // The uid an administrator prompt answers when nobody was authenticated.
    static constexpr std::uint32_t kNoAdminUID = 2147483647;

    virtual ~HXPasswordSheetsProtocol() = default;

    // The login password setup already holds, or nothing.
    virtual std::optional<platform::Secret> localSecretFromSetupState(SetupStateManager& setupState) = 0;
    // Asks the person in the local-password sheet (even when a password is
    // held); nothing when cancelled or refused.
    virtual void askForLocalSecret(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                   std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion) = 0;
    // The login password equals the cloud password, or is empty: the person
    // chooses a new one; the completion gets it once the agent changed it.
    virtual void presentChangeDuplicatedPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                                       std::optional<platform::Secret> cirrantPassword,
                                                       const std::shared_ptr<HXUAProtocol>& agent, std::uint32_t uid,
                                                       SecretCompletion completion) = 0;
    virtual void presentChangeEmptyPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                                  std::optional<platform::Secret> cirrantPassword,
                                                  const std::shared_ptr<HXUAProtocol>& agent, std::uint32_t uid,
                                                  SecretCompletion completion) = 0;

    // Asks for any administrator's name and password in the authentication
    // sheet on `window`; the completion gets the administrator's uid and
    // password, or kNoAdminUID and nothing when cancelled or refused. Without
    // the account subsystem nobody can be asked: that answer, at once.
    virtual void getAnyAdminSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                             AdminCompletion completion) {
        (void)window;
        (void)promptString;
        completion(kNoAdminUID, std::nullopt);
    }

    static std::shared_ptr<HXPasswordSheetsProtocol> shared() {
        std::lock_guard lock(slotMutex());
        return slot();
    }
    static void install(std::shared_ptr<HXPasswordSheetsProtocol> sheets) {
        std::lock_guard lock(slotMutex());
        slot() = std::move(sheets);
    }

private:
    static std::mutex& slotMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<HXPasswordSheetsProtocol>& slot() {
        static std::shared_ptr<HXPasswordSheetsProtocol> sheets;
        return sheets;
    }
};

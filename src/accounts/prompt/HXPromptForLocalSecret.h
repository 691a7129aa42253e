#pragma once
// The login password of the user setup configures, for the panes that need
// it (turning disk encryption on, the data-protection enrollment, fingerprint
// enrollment), and an administrator's name and password for the pane that
// starts a deferred update.
//
// The password setup already knows comes first: in a first-boot run the one
// typed when the account was created (the account manager's), in a per-user
// run the one the cloud sign-in collected (the cloud-account state's local
// secret). It is kept in HXLocalSecretCache until the termination tasks wipe
// it. Only when none is
// known does the local-authentication sheet ask, over the setup window, with
// the user's full name filled in and locked; a password typed into the sheet
// is handed on and never kept. While the screen lock's shield is up the
// request waits, checking again every second, so that the sheet never shows
// behind it.
//
// Every completion runs exactly once: with the password, or with nothing when
// the person cancels, the credentials are refused, no window is given, or no
// per-user agent can give the full name (absent, silent past its bound, or
// answering none). A typed password is checked by the system-administration
// daemon (the setup program reads no verifier), within its bound; a refused
// or unanswered check shows the sheet's failure note. A known password is
// delivered at once on the calling thread; a prompted one on the main thread. The class
// operations that show the sheet are called on the main thread.

#include "platform/foundation/Secret.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXUAProtocol;
class SetupStateManager;
namespace platform::localauth {
class AuthenticationContext;
class AuthenticationSheet;
}  // namespace platform::localauth
namespace platform::ui {
class Window;
}

class HXPromptForLocalSecret : public std::enable_shared_from_this<HXPromptForLocalSecret> {
public:
    using SecretCompletion = std::function<void(std::optional<platform::Secret> password)>;
    using AdminCompletion = std::function<void(std::uint32_t uid, std::optional<platform::Secret> password)>;
    using NameCompletion = std::function<void(std::optional<std::string> fullName)>;
    static constexpr std::uint32_t kNoUID = 2147483647;
    static constexpr std::chrono::seconds kShieldRecheck{1};

    static std::optional<platform::Secret> getLocalSecretFromSetupState(SetupStateManager& setupState);
    static void getLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                         std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion);
    // The same sheet even when setup already holds the password: for a
    // caller whose held password was refused.
    static void askForLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                            std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion);
    static void getAnyAdminSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                            AdminCompletion completion);
    static void userFullNameFromUserAgent(const std::shared_ptr<HXUAProtocol>& useragent, NameCompletion completion);

    void _screenLockSafeGetLocalSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                                 std::shared_ptr<SetupStateManager> setupState,
                                                 SecretCompletion completion);
    // The sheet's delegate: replies 2 when the context accepts the typed
    // credential (kept in `password`), 1 otherwise. The context asks the
    // daemon off the main thread; the reply comes later, on the main thread.
    void unverifiedDataEntered(std::uint32_t uid, platform::localauth::AuthenticationContext& context,
                               std::function<void(int reply)> reply);

    // The sheet of the prompt while it is up.
    std::shared_ptr<platform::localauth::AuthenticationSheet> sheetController() const { return sheetController_; }
    // Test only: forgets the kept password.
    static void resetCachedLocalSecretForTesting();

private:
    static void request(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                        std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion, bool useKnown);
    void showSheet(platform::ui::Window& window, std::string promptString, std::optional<std::string> fullName,
                   bool anyAdministrator, std::function<void(bool success)> ended);

    std::shared_ptr<platform::localauth::AuthenticationSheet> sheetController_;
    std::optional<platform::Secret> password_;
    std::uint32_t foundUID_ = 0;
    bool useKnown_ = true;
};

/*
 * Gives the cloud-account panes one interface for password requests, so they need not depend on
 * the prompt and conversion classes themselves. The class has no fields, and its methods forward
 * their arguments.
 */
#pragma once
// The account subsystem's password sheets behind the spine's interface, for
// the cloud-account panes: the local-password prompt and the conversion
// sheets, as they are.

#include "flow/neighbours/HXPasswordSheetsProtocol.h"

class HXPasswordSheets final : public HXPasswordSheetsProtocol {
public:
    // Answers at once from what is already known and shows no sheet; an empty result means no
    // password is known.
    std::optional<platform::Secret> localSecretFromSetupState(SetupStateManager& setupState) override;
    void askForLocalSecret(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                           std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion) override;
    // The conversion sheets take the window as a shared pointer, whereas the prompts take it
    // weakly and answer with nothing once it has gone.
    void presentChangeDuplicatedPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                               std::optional<platform::Secret> cirrantPassword,
                                               const std::shared_ptr<HXUAProtocol>& agent, std::uint32_t uid,
                                               SecretCompletion completion) override;
    void presentChangeEmptyPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                          std::optional<platform::Secret> cirrantPassword,
                                          const std::shared_ptr<HXUAProtocol>& agent, std::uint32_t uid,
                                          SecretCompletion completion) override;
    void getAnyAdminSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                     AdminCompletion completion) override;
};

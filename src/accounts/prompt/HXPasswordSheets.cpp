/*
 * Forwards the cloud-account panes' password requests to the two classes that do the work: the
 * local-password prompt for known, typed and administrator passwords, and the conversion window
 * controller for the change-password sheets. Nothing is kept between calls, and completions are
 * moved through, so the answers come from those classes directly.
 */
#include "accounts/prompt/HXPasswordSheets.h"

#include "accounts/conversion/HXConvertCirrantToStandardAuthWindowController.h"
#include "accounts/prompt/HXPromptForLocalSecret.h"

// May show nothing and still change state: the lookup refreshes the shared password cache before
// answering from it.
std::optional<platform::Secret> HXPasswordSheets::localSecretFromSetupState(SetupStateManager& setupState) {
    return HXPromptForLocalSecret::getLocalSecretFromSetupState(setupState);
}

// Uses the asking variant, which does not answer from an already known password, so the person has
// to type it again.
void HXPasswordSheets::askForLocalSecret(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                         std::shared_ptr<SetupStateManager> setupState, SecretCompletion completion) {
    HXPromptForLocalSecret::askForLocalSecretWithWindow(std::move(window), std::move(promptString),
                                                        std::move(setupState), std::move(completion));
}

void HXPasswordSheets::presentChangeDuplicatedPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                                             std::optional<platform::Secret> cirrantPassword,
                                                             const std::shared_ptr<HXUAProtocol>& agent,
                                                             std::uint32_t uid, SecretCompletion completion) {
    HXConvertCirrantToStandardAuthWindowController::presentChangeDuplicatedPasswordWindow(
        window, std::move(cirrantPassword), agent, uid, std::move(completion));
}

void HXPasswordSheets::presentChangeEmptyPasswordWindow(const std::shared_ptr<platform::ui::Window>& window,
                                                        std::optional<platform::Secret> cirrantPassword,
                                                        const std::shared_ptr<HXUAProtocol>& agent, std::uint32_t uid,
                                                        SecretCompletion completion) {
    HXConvertCirrantToStandardAuthWindowController::presentChangeEmptyPasswordWindow(
        window, std::move(cirrantPassword), agent, uid, std::move(completion));
}

// The completion gets a uid with its password, or kNoUID with no password, when no administrator
// was accepted.
void HXPasswordSheets::getAnyAdminSecretWithWindow(std::weak_ptr<platform::ui::Window> window, std::string promptString,
                                                   AdminCompletion completion) {
    HXPromptForLocalSecret::getAnyAdminSecretWithWindow(std::move(window), std::move(promptString),
                                                        std::move(completion));
}

/*
 * Gives callers a password prompt as a callable that reports its outcome through a callback. Each
 * call hops to the main thread and either answers at once for lack of a key window or leaves the
 * answer to the panel's own callback. Nothing is kept between calls: the message and the callback
 * travel in the lambdas.
 */
#include "migration/entry/InstallerPasswordPrompt.h"

#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/PasswordPanel.h"

QNUserUtilities::PasswordPrompt installerPasswordPrompt() {
    return [](const std::string& message, std::function<void(QNUserUtilities::PromptAnswer)> answer) {
        using Answer = QNUserUtilities::PromptAnswer;
        platform::onMainThread([message, answer = std::move(answer)] {
            auto* window = platform::ui::Application::shared().keyWindow();
            if (!window) return answer(Answer{Answer::Outcome::Unavailable, 0, std::nullopt});
            auto panel = std::make_shared<platform::ui::PasswordPanel>(platform::ui::PasswordPanel::Texts{
                message, PelwickStrings::localizedOrEmpty("DW_ACCOUNT_CLONED_USER_PASSWORD_PLACEHOLDER"),
                PelwickStrings::localizedOrEmpty("DW_ACCOUNT_CLONED_USER_PASSWORD_FAILED"),
                PelwickStrings::localizedOrEmpty("OK_BUTTON"), PelwickStrings::localizedOrEmpty("CANCEL_BUTTON")});
            // A shared pointer captured here would make the panel own itself if it keeps this
            // callback.
            std::weak_ptr<platform::ui::PasswordPanel> weakPanel = panel;
            panel->beginSheetModal(*window, [weakPanel, answer](std::optional<platform::Secret> password) {
                // Only an absent value counts as Cancel; an empty password still goes out as
                // Entered.
                if (!password) return answer(Answer{Answer::Outcome::Cancelled, 0, std::nullopt});
                // The directory checks it next; a wrong one is the pane's alert.
                if (auto shown = weakPanel.lock()) shown->end();
                answer(Answer{Answer::Outcome::Entered, 0, std::move(password)});
            });
        });
    };
}

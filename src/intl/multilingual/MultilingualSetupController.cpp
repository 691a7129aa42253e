/*
 * Shows a summary pane with three bullets: the proposed languages, keyboard input sources and
 * dictation languages. The constructor sets up the template view, which the later steps fill. Each
 * time the pane is about to appear, the lists are read from the manager, joined into lines and set
 * as bullets, and itemDescriptions reads the texts back from the template view.
 */
#include "intl/multilingual/MultilingualSetupController.h"

#include "app/panes/NavigateItem.h"
#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualListController.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "intl/multilingual/MultilingualRules.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using namespace platform::ui;

MultilingualSetupController::MultilingualSetupController() : PelwickViewController(std::string()) {
    setIdentifier("MultilingualSetup");
    forwardNavigateItem()->setEnabled(true);
    auto layout = std::make_shared<OnboardingTemplateView>(multilingualString("MULTILINGUAL_SETUP_TITLE"),
                                                           multilingualString("MULTILINGUAL_SETUP_HEADER"));
    layout->setIconSymbol("globe");
    layout->contentLayoutStyle.set(1);
    setTemplateView(layout);
}

std::shared_ptr<View> MultilingualSetupController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 10});
    // The template view holds the content as well as the bullets, so it has to be set before the
    // view is loaded; the constructor sees to that.
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void MultilingualSetupController::willBecomeVisible() {
    view();
    // The lists are read afresh on each appearance, so the bullets follow what the manager gives
    // at that moment. Without a manager they stay empty and the three bullets appear with empty
    // descriptions.
    std::vector<std::string> languages, keyboards, dictation;
    if (manager_) {
        for (const auto& language : manager_->orderedLanguagesForCurrentLocale())
            languages.push_back(intl::localizedLabelOf(language));
        for (const auto& source : manager_->inputSourcesForCurrentLocale()) keyboards.push_back(source.localizedName);
        // This list is optional, unlike the other two; when it is absent the dictation description
        // is empty.
        if (auto list = manager_->orderedDictationLanguagesForCurrentLocale())
            for (const auto& language : *list) dictation.push_back(intl::localizedLabelOf(language));
    }
    const Color accent = Color::system(SystemColor::ControlAccent);
    std::vector<OnboardingBulletItem> items{
        {multilingualString("MULTILINGUAL_LANGUAGE_TITLE"), intl::summaryLines(languages), "globe", accent, {}, {}},
        {multilingualString("MULTILINGUAL_KEYBOARD_TITLE"), intl::summaryLines(keyboards), "keyboard", std::nullopt,
         {}, {}},
        {multilingualString("MULTILINGUAL_DICTATION_TITLE"), intl::summaryLines(dictation), "mic", std::nullopt, {},
         {}},
    };
    // The items are moved into the template view, so the local list must not be used after this.
    if (auto layout = templateView()) layout->setBulletItems(std::move(items));

    auto alternate = alternateNavigateItem();
    alternate->setForward(true);
    alternate->setTitle(multilingualString("CUSTOMIZE_SETTINGS_BUTTON_LABEL"));
    alternate->setHidden(false);
    alternate->setEnabled(true);
}

void MultilingualSetupController::didBecomeVisible() {
    intl::logMultilingual("Showing pane " + identifier());
    // The view may not be in a window, hence the check; passing null gives the focus to no
    // particular control.
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

// The texts come in bullet order: languages, keyboards, dictation. Each is one string with a line
// break between names, so two languages still make one entry. Without a template view the result
// is empty.
std::vector<std::string> MultilingualSetupController::itemDescriptions() const {
    std::vector<std::string> descriptions;
    if (auto layout = templateView())
        for (const auto& item : layout->bulletItems()) descriptions.push_back(item.description);
    return descriptions;
}

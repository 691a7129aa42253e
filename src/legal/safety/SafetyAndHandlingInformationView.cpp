/*
 * Builds the full notice as a plain vertical stack, with no object kept behind it. The notice
 * label is made once and then placed in one of two layouts, a scrolling one with its own title and
 * insets or a bare one with a fixed wrapping width. A row with Done is added below either layout
 * when the caller passes an action, outside the scroll area so that it does not scroll away.
 */
#include "legal/safety/SafetyAndHandlingInformationView.h"

#include "legal/license/LegalStrings.h"
#include "platform/safety/SafetyNoticeRegions.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

std::shared_ptr<ui::View> SafetyAndHandlingInformationView::make(std::optional<std::string> language,
                                                                std::optional<std::string> region,
                                                                bool requiresScrolling,
                                                                std::function<void()> dismissAction) {
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->spacing.set(0);
    auto notice = ui::TextField::wrappingLabel(platform::safety::SafetyNoticeRegions::noticeText(language, region));
    notice->accessibilityIdentifier.set(kNoticeIdentifier);
    if (requiresScrolling) {
        auto content = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
        content->spacing.set(12);
        content->edgeInsets.set({20, 20, 20, 20});
        auto title = ui::TextField::wrappingLabel(LegalStrings::localized("SAFETY_AND_HANDLING_TITLE"));
        title->accessibilityIdentifier.set("SafetyAndHandlingSheetTitle");
        content->addArrangedSubview(title);
        content->addArrangedSubview(notice);
        auto scroll = std::make_shared<ui::ScrollView>();
        scroll->hasVerticalScroller.set(true);
        scroll->setDocumentView(content);
        column->addArrangedSubview(scroll);
    } else {
        // Wrapped to the pane's content width: unwrapped, a long notice ran
        // past both edges of the window.
        notice->preferredMaxLayoutWidth.set(kStandaloneNoticeWidth);
        column->addArrangedSubview(notice);
    }
    // An empty function, which is what a nullptr argument becomes, means no button row at all.
    if (dismissAction) {
        // The button keeps its own copy of the action for as long as it lives, so an action that
        // strongly held the owner of this view would form a cycle.
        auto done = std::make_shared<ui::Button>(LegalStrings::localized("DONE_BUTTON"),
                                                 [dismissAction](ui::Control&) { dismissAction(); });
        done->accessibilityIdentifier.set(kDoneButton);
        // Return presses Done.
        done->keyEquivalent.set("\r");
        auto row = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
        row->edgeInsets.set({12, 20, 12, 20});
        row->addView(done, ui::StackGravity::Trailing);
        column->addArrangedSubview(row);
    }
    return column;
}

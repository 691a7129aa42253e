/*
 * Builds the small notice and opens the full one in a sheet on the window that holds it. make
 * constructs the view and then builds its subviews; the button leads to learnMorePressed, which
 * creates a new sheet window, keeps it in host_ and fills it with the notice for the same language
 * and guessed region. The closures stored in the button and the sheet hold this view weakly,
 * because the view itself owns, directly or through its subviews, what stores them.
 */
#include "legal/safety/SafetyAndHandlingMiniView.h"

#include "app/panes/HXLogManager.h"
#include "legal/license/LegalStrings.h"
#include "legal/safety/SafetyAndHandlingInformationView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

std::shared_ptr<SafetyAndHandlingMiniView> SafetyAndHandlingMiniView::make(std::string language,
                                                                           std::optional<std::string> guessedRegion) {
    // Building is a separate step because build calls shared_from_this, which works only once a
    // shared_ptr owns the view; from the constructor it would throw.
    auto view = std::make_shared<SafetyAndHandlingMiniView>(std::move(language), std::move(guessedRegion));
    view->build();
    return view;
}

SafetyAndHandlingMiniView::SafetyAndHandlingMiniView(std::string language, std::optional<std::string> guessedRegion)
    : language_(std::move(language)), guessedRegion_(std::move(guessedRegion)) {
    accessibilityIdentifier.set(kIdentifier);
}

void SafetyAndHandlingMiniView::build() {
    layer().backgroundColor.set(ui::Color::system(ui::SystemColor::QuaternaryLabel));
    layer().cornerRadius.set(12);
    auto title = ui::TextField::wrappingLabel(LegalStrings::localized("SAFETY_MINI_TITLE"));
    title->accessibilityIdentifier.set("SafetyAndHandlingMiniTitle");
    auto description = ui::TextField::wrappingLabel(LegalStrings::localized("SAFETY_MINI_DESCRIPTION"));
    description->textColor.set(ui::Color::system(ui::SystemColor::SecondaryLabel));
    std::weak_ptr<SafetyAndHandlingMiniView> weakSelf =
        std::static_pointer_cast<SafetyAndHandlingMiniView>(shared_from_this());
    auto learnMore = std::make_shared<ui::Button>(LegalStrings::localized("LEARN_MORE_BUTTON_TITLE"),
                                                  [weakSelf](ui::Control&) {
                                                      if (auto self = weakSelf.lock()) self->learnMorePressed();
                                                  });
    learnMore->accessibilityIdentifier.set(kLearnMoreButton);
    learnMore->bordered.set(false);
    learnMore->contentTintColor.set(ui::Color::system(ui::SystemColor::ControlAccent));
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->alignment.set(ui::StackAlignment::Leading);
    stack->spacing.set(0);
    stack->addArrangedSubview(title);
    stack->addArrangedSubview(description);
    stack->addArrangedSubview(learnMore);
    stack->setCustomSpacing(4, *title);
    auto icon = std::make_shared<ui::ImageView>(ui::Image::symbol("info.circle.text.page", "\u2139", {kImageSize, kImageSize}));
    icon->contentTintColor.set(ui::Color::system(ui::SystemColor::ControlAccent));
    icon->accessibilityElement.set(false);
    addSubview(stack);
    addSubview(icon);
    // The stack sets the height: it is pinned 12 from top and bottom, while the icon is fixed only
    // at the top. Text starts at 12 + 24 + 12 = 48 from the leading edge. The trailing and bottom
    // constants are negative because they point back inwards.
    ui::LayoutConstraint::activate({
        icon->heightAnchor().equalTo(kImageSize),
        icon->widthAnchor().equalTo(kImageSize),
        icon->topAnchor().equalTo(topAnchor(), kInset),
        icon->leadingAnchor().equalTo(leadingAnchor(), kInset),
        stack->leadingAnchor().equalTo(icon->trailingAnchor(), kInset),
        stack->trailingAnchor().equalTo(trailingAnchor(), -kInset),
        stack->topAnchor().equalTo(topAnchor(), kInset),
        stack->bottomAnchor().equalTo(bottomAnchor(), -kInset),
    });
}

void SafetyAndHandlingMiniView::learnMorePressed() {
    HXLog("User pressed learn more in safety and handling mini view");
    ui::Window* parentWindow = window();
    // A view that is not in a window has nothing to attach a sheet to; host_ then keeps its
    // earlier value.
    if (!parentWindow) {
        HXLogFault("Attempted to show learn more when no window available");
        return;
    }
    auto parent = std::static_pointer_cast<ui::Window>(parentWindow->shared_from_this());
    std::weak_ptr<SafetyAndHandlingMiniView> weakSelf =
        std::static_pointer_cast<SafetyAndHandlingMiniView>(shared_from_this());
    // The sheet's content outlives neither window: it holds both weakly, or
    // the window, this view and the sheet would keep one another alive.
    std::weak_ptr<ui::Window> weakParent = parent;
    auto dismiss = [weakSelf, weakParent] {
        auto self = weakSelf.lock();
        auto parentWindow = weakParent.lock();
        // host_ is read when Done is pressed, not when the closure is made, since the window is
        // created only afterwards. Without a sheet parent there is no sheet to end, so a second
        // press does nothing.
        if (!self || !parentWindow || !self->host_ || !self->host_->sheetParent()) return;
        parentWindow->endSheet(*self->host_, 0);
    };
    host_ = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {kPopupWidth, kPopupHeight}});
    // Scrolling is on here, so the notice brings its own title.
    host_->setContentView(SafetyAndHandlingInformationView::make(language_, guessedRegion_, true, dismiss));
    parent->beginSheet(host_, [](long) { HXLog("User dismissed learn more in safety and handling mini view"); });
}

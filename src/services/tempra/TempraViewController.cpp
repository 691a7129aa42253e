/*
 * Builds a fixed offer pane in the constructor: title, header and bullets go into the template,
 * and the Cancel item is renamed and shown. What changes afterwards is whether that button is
 * hidden, read from an atomic flag each time the pane is about to show. A new flag value therefore
 * takes effect at the next showing, not on a pane already visible.
 */
#include "services/tempra/TempraViewController.h"

#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"

using namespace platform::ui;

namespace {

// Title and description are keys, looked up when the pane is built; the symbol name is used as it
// stands.
struct Bullet {
    const char* title;
    const char* description;
    const char* symbol;
};

// The constructor walks this table in order, so a new row adds a bullet with no other change,
// provided both its keys have localized strings.
const Bullet kBullets[] = {
    {"TEMPRA_SETUP_WEEKLY_BULLET_TITLE", "TEMPRA_SETUP_WEEKLY_BULLET_CONTENT", "hourglass"},
    {"TEMPRA_SETUP_DOWNTIME_BULLET_TITLE", "TEMPRA_SETUP_DOWNTIME_BULLET_CONTENT", "clock"},
    {"TEMPRA_SETUP_RESTRICTIONS_BULLET_TITLE", "TEMPRA_SETUP_RESTRICTIONS_BULLET_CONTENT", "nosign"},
    {"TEMPRA_SETUP_PASSCODE_BULLET_TITLE", "TEMPRA_SETUP_PASSCODE_BULLET_CONTENT", "circle.grid.3x3.fill"},
};

}  // namespace

TempraViewController::TempraViewController() : PelwickViewController("TempraViewController") {
    setIdentifier(kIdentifier);
    setLogicalSection("Tempra");
    forwardNavigateItem()->setEnabled(true);
    // A pane without a Cancel item is accepted and simply offers no Set Up Later. Showing it here
    // is provisional, as willBecomeVisible sets the hidden state again.
    if (auto cancel = cancelNavigateItem()) {
        cancel->setTitle(ServicesStrings::localized("SET_UP_LATER_BUTTON_TITLE"));
        cancel->setEnabled(true);
        cancel->setHidden(false);
    }
    auto layout = std::make_shared<OnboardingTemplateView>(ServicesStrings::localized("TEMPRA_SETUP_TITLE"),
                                                           ServicesStrings::localized("TEMPRA_SETUP_FIRST_TIME_HEADER"));
    layout->contentLayoutStyle.set(1);
    std::vector<OnboardingBulletItem> items;
    for (const Bullet& bullet : kBullets) {
        OnboardingBulletItem item;
        item.title = ServicesStrings::localized(bullet.title);
        item.description = ServicesStrings::localized(bullet.description);
        item.symbolName = bullet.symbol;
        item.symbolTint = Color::system(SystemColor::ControlAccent);
        items.push_back(std::move(item));
    }
    layout->setBulletItems(std::move(items));
    setTemplateView(std::move(layout));
}

std::shared_ptr<View> TempraViewController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 10});
    // The same view goes to the template and to the caller, so both refer to one object.
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void TempraViewController::willBecomeVisible() {
    view();
    // Set in both directions, so a button hidden at an earlier showing comes back once the flag is
    // false.
    if (auto cancel = cancelNavigateItem()) cancel->setHidden(shouldHideSetupLaterButton());
}

void TempraViewController::didBecomeVisible() {
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
}

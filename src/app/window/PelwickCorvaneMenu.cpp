/*
 * Builds the logo button and the pop-up menu behind it, and carries out the command the person
 * picks. loadView makes the button and fills the menu through the item accessors, which create an
 * item on first use and hand back the same one afterwards. A press goes to buttonPressed, which
 * pops the menu up, and a chosen item then calls its action method. The object must be held by a
 * shared_ptr before loadView runs, because the button and the items reach it through
 * weak_from_this.
 */
#include "app/window/PelwickCorvaneMenu.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/system/HXQuitManagerProtocol.h"
#include "app/system/HXSleep.h"
#include "app/window/CorvaneMenuButton.h"
#include "platform/systeminfo/DeviceIcons.h"
#include "platform/systeminfo/SystemInformation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/Menu.h"

namespace {


// Gives nothing when there is no application object or no symbol of that name; the callers then
// leave the item without an image.
std::optional<platform::ui::Image> symbolImage(const std::string& name) {
    auto* app = platform::ui::Application::current();
    return app ? app->images().symbol(name) : std::nullopt;
}

}  // namespace

// The sleep pointer is not owned, so a service passed in must outlive this object.
PelwickCorvaneMenu::PelwickCorvaneMenu(std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager,
                                       std::shared_ptr<HXQuitManagerProtocol> quitManager, HXSleep* sleep)
    : corvaneMenu_(std::make_shared<platform::ui::Menu>(PelwickStrings::localized(kMenuNameKey))),
      drummetManager_(std::move(drummetManager)),
      quitManager_(std::move(quitManager)),
      sleep_(sleep) {}

PelwickCorvaneMenu::~PelwickCorvaneMenu() = default;

// The item's handler holds the menu weakly: this object owns its items, so a strong capture would
// form a cycle that is never freed. weak_from_this gives a pointer to the Responder base, hence
// the cast back before the member pointer is called. Once the object is gone, choosing the item
// does nothing.
std::shared_ptr<platform::ui::MenuItem> PelwickCorvaneMenu::makeItem(const char* titleKey,
                                                                     void (PelwickCorvaneMenu::*action)()) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    return std::make_shared<platform::ui::MenuItem>(PelwickStrings::localized(titleKey), [weak, action](platform::ui::MenuItem&) {
        if (auto strong = std::static_pointer_cast<PelwickCorvaneMenu>(weak.lock())) ((*strong).*action)();
    });
}

platform::ui::MenuItem& PelwickCorvaneMenu::positioningItem() {
    if (!positioningItem_) {
        positioningItem_ = std::make_shared<platform::ui::MenuItem>();
        // Hidden and disabled, this item is no command for the person; it is the anchor that
        // buttonPressed hands to popUp.
        positioningItem_->hidden.set(true);
        positioningItem_->enabled.set(false);
    }
    return *positioningItem_;
}

platform::ui::MenuItem& PelwickCorvaneMenu::aboutThisKivoMenuItem() {
    if (!aboutThisKivoMenuItem_) {
        aboutThisKivoMenuItem_ = makeItem(kAboutKey, &PelwickCorvaneMenu::showAboutThisKivo);
        if (auto name = platform::systeminfo::DeviceIcons::symbolNameForCurrentDevice()) {
            if (auto image = symbolImage(*name)) aboutThisKivoMenuItem_->image.set(*image);
        }
    }
    return *aboutThisKivoMenuItem_;
}

platform::ui::MenuItem& PelwickCorvaneMenu::sleepMenuItem() {
    if (!sleepMenuItem_) {
        sleepMenuItem_ = makeItem(kSleepKey, &PelwickCorvaneMenu::sleep);
        if (auto image = symbolImage("sleep")) sleepMenuItem_->image.set(*image);
    }
    return *sleepMenuItem_;
}

platform::ui::MenuItem& PelwickCorvaneMenu::restartMenuItem() {
    if (!restartMenuItem_) {
        restartMenuItem_ = makeItem(kRestartKey, &PelwickCorvaneMenu::restart);
        if (auto image = symbolImage("restart")) restartMenuItem_->image.set(*image);
    }
    return *restartMenuItem_;
}

platform::ui::MenuItem& PelwickCorvaneMenu::shutdownMenuItem() {
    if (!shutdownMenuItem_) {
        shutdownMenuItem_ = makeItem(kShutdownKey, &PelwickCorvaneMenu::shutdown);
        if (auto image = symbolImage("power")) shutdownMenuItem_->image.set(*image);
    }
    return *shutdownMenuItem_;
}

std::shared_ptr<platform::ui::View> PelwickCorvaneMenu::loadView() {
    auto button = std::make_shared<CorvaneMenuButton>(PelwickStrings::localized(kMenuNameKey));
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    button->setAction([weak](platform::ui::Control& sender) {
        if (auto strong = std::static_pointer_cast<PelwickCorvaneMenu>(weak.lock())) strong->buttonPressed(sender);
    });
    // Items are appended without clearing the menu first, so this must run only once per object.
    auto& menu = *corvaneMenu_;
    menu.addItem(positioningItem().shared_from_this());
    menu.addItem(aboutThisKivoMenuItem().shared_from_this());
    menu.addSeparator();
    menu.addItem(sleepMenuItem().shared_from_this());
    menu.addItem(restartMenuItem().shared_from_this());
    menu.addItem(shutdownMenuItem().shared_from_this());
    return button;
}

void PelwickCorvaneMenu::buttonPressed(platform::ui::View& sender) {
    auto* superview = sender.superview();
    if (!superview) return;
    // The button's height and the gap down from the superview's top edge
    // (y grows downward): under the button, at the superview's left edge.
    const double y = sender.frame().height() + kMenuGap;
    // With a button 24 high, y is 24 + 10 = 34. The button's own offset is not added, so this
    // counts on the button sitting at its superview's top edge.
    corvaneMenu_->popUp(&positioningItem(), {0.0, y}, superview);
}

void PelwickCorvaneMenu::showAboutThisKivo() {
    HXLog("Showing about this kivo...");
    platform::systeminfo::SystemInformation::shared().showAboutThisComputer(1);
}

void PelwickCorvaneMenu::sleep() { (sleep_ ? *sleep_ : HXSleep::sharedSleep()).sleepNow(); }

void PelwickCorvaneMenu::restart() {
    HXLOG_AT("-[PelwickCorvaneMenu restart]", "User selected restart from corvane menu");
    // Without a quit manager the choice is logged and nothing else happens; shutdown follows the
    // same rule.
    if (quitManager_) quitManager_->promptForExitWith(static_cast<std::int64_t>(QuitReason::restart));
}

void PelwickCorvaneMenu::shutdown() {
    HXLOG_AT("-[PelwickCorvaneMenu shutdown]", "User selected shutdown from corvane menu");
    if (quitManager_) quitManager_->promptForExitWith(static_cast<std::int64_t>(QuitReason::shutdown));
}

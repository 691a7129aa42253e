#pragma once
// The model behind one navigation button of the setup window. Each pane owns
// four (forward, backward, alternate, cancel) and changes their fields instead
// of touching the window's buttons; the window controller binds the real
// buttons' title, hidden and enabled state to the current pane's items, so the
// buttons follow every change.
//
// Every field is observable. Fields may be changed from any thread; a change
// reaches a bound button on the main thread. The title of an item that is not
// a forward item is always empty: the Back button shows only its arrow.

#include "platform/ui/Image.h"
#include "platform/ui/Property.h"
#include "platform/ui/Subscription.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

class NavigateItem {
public:
    using Validator = std::function<bool(const NavigateItem&)>;

    // Empty title, enabled, shown, no image, no flip, forward.
    NavigateItem();
    NavigateItem(const NavigateItem&) = delete;
    NavigateItem& operator=(const NavigateItem&) = delete;

    std::string title() const { return title_.get(); }
    // Stores the title when the item is a forward item, else the empty
    // string. The test is made now: turning `forward` on later does not bring
    // a dropped title back, and turning it off keeps a stored one.
    void setTitle(std::string title);

    bool enabled() const { return enabled_.get(); }
    void setEnabled(bool enabled) { enabled_.set(enabled); }
    bool hidden() const { return hidden_.get(); }
    void setHidden(bool hidden) { hidden_.set(hidden); }
    bool flipImageBasedOnRTL() const { return flipImageBasedOnRTL_.get(); }
    void setFlipImageBasedOnRTL(bool flip) { flipImageBasedOnRTL_.set(flip); }
    bool forward() const { return forward_.get(); }
    void setForward(bool forward) { forward_.set(forward); }
    std::optional<std::string> imageName() const { return imageName_.get(); }
    void setImageName(std::optional<std::string> name) { imageName_.set(std::move(name)); }

    // The image resource named by imageName (a null image when there is no
    // name or no such resource), turned to the reading direction of the
    // user's language when flipImageBasedOnRTL is set.
    platform::ui::Image image() const;
    // Told whenever the image may have changed: a change of imageName,
    // flipImageBasedOnRTL or forward.
    platform::ui::Subscription observeImage(std::function<void()> observer) const;

    // Replaces the validation test; an empty one removes it.
    void addValidator(Validator validator);
    // True without a validation test, else its answer for this item.
    bool validate() const;

    // What the window's buttons are bound to.
    const platform::ui::Property<std::string>& titleProperty() const { return title_; }
    const platform::ui::Property<bool>& enabledProperty() const { return enabled_; }
    const platform::ui::Property<bool>& hiddenProperty() const { return hidden_; }

private:
    platform::ui::Property<std::string> title_{std::string(), platform::ui::Affinity::AnyThread};
    platform::ui::Property<bool> enabled_{true, platform::ui::Affinity::AnyThread};
    platform::ui::Property<bool> hidden_{false, platform::ui::Affinity::AnyThread};
    platform::ui::Property<bool> flipImageBasedOnRTL_{false, platform::ui::Affinity::AnyThread};
    platform::ui::Property<bool> forward_{true, platform::ui::Affinity::AnyThread};
    platform::ui::Property<std::optional<std::string>> imageName_{std::nullopt, platform::ui::Affinity::AnyThread};
    mutable std::mutex validatorMutex_;
    Validator validator_;
};

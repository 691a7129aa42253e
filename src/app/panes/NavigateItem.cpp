/*
 * Holds the parts of a navigation item that need more than a field access: the title filter, the
 * image lookup and the validator. The image is not stored but worked out on each call from three
 * observable fields, which is why observeImage() joins three observations into one subscription.
 */
#include "app/panes/NavigateItem.h"

#include "app/panes/Pelwick_Utils.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"

#include <array>
#include <memory>

NavigateItem::NavigateItem() = default;

void NavigateItem::setTitle(std::string title) { title_.set(forward() ? std::move(title) : std::string()); }

platform::ui::Image NavigateItem::image() const {
    const auto name = imageName();
    if (!name) return {};
    auto* app = platform::ui::Application::current();
    if (!app) return {};
    auto image = app->images().image(*name);
    if (!image) return {};
    if (!flipImageBasedOnRTL()) return *image;
    return Pelwick_Utils::localizedArrowButtonIsContinue(*image, forward());
}

platform::ui::Subscription NavigateItem::observeImage(std::function<void()> observer) const {
    auto shared = std::make_shared<std::function<void()>>(std::move(observer));
    auto name = imageName_.observe([shared](const auto&) { (*shared)(); });
    auto flip = flipImageBasedOnRTL_.observe([shared](bool) { (*shared)(); });
    auto forward = forward_.observe([shared](bool) { (*shared)(); });
    auto all = std::make_shared<std::array<platform::ui::Subscription, 3>>(
        std::array<platform::ui::Subscription, 3>{std::move(name), std::move(flip), std::move(forward)});
    // The cancel action owns the three inner subscriptions, so they last as long as it does and
    // end together.
    return platform::ui::Subscription([all] {
        for (auto& s : *all) s.cancel();
    });
}

void NavigateItem::addValidator(Validator validator) {
    std::lock_guard lock(validatorMutex_);
    validator_ = std::move(validator);
}

bool NavigateItem::validate() const {
    Validator validator;
    {
        // The validator is copied and called outside the lock, so it may replace itself through
        // addValidator() while it runs.
        std::lock_guard lock(validatorMutex_);
        validator = validator_;
    }
    return validator ? validator(*this) : true;
}

/*
 * Implements the button's clicking, sizing and accessibility text. Mouse release, key equivalent
 * and Space all end in performClick(), which checks that input is accepted, updates the state for
 * the kinds that keep one, and only then sends the action. The highlighted property doubles as the
 * memory of a press between mouseDown() and mouseUp(). The accessibility role follows the button
 * type through an observer set up in the constructor.
 */
#include "platform/ui/controls/Button.h"

#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"

#include <algorithm>

namespace platform::ui {
namespace {

AccessibilityRole roleFor(ButtonType t) {
    switch (t) {
        case ButtonType::Switch: return AccessibilityRole::CheckBox;
        case ButtonType::Radio: return AccessibilityRole::RadioButton;
        default: return AccessibilityRole::Button;
    }
}

}  // namespace

Button::Button(std::string t, Action action)
    : Control({}, AccessibilityRole::Button),
      title(this, std::move(t), Effect::Layout),
      alternateTitle(this, {}),
      attributedTitle(this, std::nullopt, Effect::Layout),
      image(this, Image{}, Effect::Layout),
      alternateImage(this, Image{}),
      imagePosition(this, ImagePosition::ImageLeading, Effect::Layout),
      keyEquivalent(this, {}),
      keyEquivalentModifiers(this, NoModifier),
      buttonType(this, ButtonType::MomentaryPushIn),
      bezelStyle(this, BezelStyle::Rounded, Effect::Layout),
      bordered(this, true),
      state(this, ControlState::Off),
      highlighted(this, false),
      hasDestructiveAction(this, false),
      contentTintColor(this, std::nullopt),
      imageDimsWhenDisabled(this, true) {
    setAction(std::move(action));
    // The observer runs on later type changes; the initial role passed to Control already suits
    // MomentaryPushIn. The subscription is held in a member so that it lasts as long as the
    // button.
    typeChanges_ = buttonType.observe([this](const ButtonType& t) { accessibilityRole.set(roleFor(t)); });
}

std::shared_ptr<Button> Button::checkbox(std::string title, Action action) {
    auto b = std::make_shared<Button>(std::move(title), std::move(action));
    b->buttonType.set(ButtonType::Switch);
    b->bordered.set(false);
    return b;
}

std::shared_ptr<Button> Button::radio(std::string title, Action action) {
    auto b = std::make_shared<Button>(std::move(title), std::move(action));
    b->buttonType.set(ButtonType::Radio);
    b->bordered.set(false);
    return b;
}

std::shared_ptr<Button> Button::link(std::string title, Action action) {
    auto b = std::make_shared<Button>(std::move(title), std::move(action));
    b->bezelStyle.set(BezelStyle::Link);
    b->bordered.set(false);
    // Set directly because no button type maps to the Link role. A later change of buttonType
    // would replace it with the role for that type.
    b->accessibilityRole.set(AccessibilityRole::Link);
    return b;
}

bool Button::performClick() {
    platform::assertMainThread("ui::Button::performClick");
    if (!isEffectivelyEnabled()) return false;
    // Even an enabled button ignores clicks while the application refuses input to its window. A
    // button without a window, or without an application, skips this test.
    if (auto* w = window(); w && Application::current() && !Application::current()->acceptsInput(*w)) return false;
    // Observers and the action may drop the last outside reference to the button; this one keeps
    // it alive until the click is finished.
    auto keep = sharedView();
    highlighted.set(true);
    switch (buttonType()) {
        case ButtonType::Switch:
        case ButtonType::PushOnPushOff:
        case ButtonType::Toggle:
            // Anything but On becomes On, so a Mixed checkbox goes to On first and to Off with the
            // next click.
            state.set(state() == ControlState::On ? ControlState::Off : ControlState::On);
            break;
        // A radio button only ever turns itself on here; clicking it again leaves it on, and
        // switching off its neighbours is not done in this method.
        case ButtonType::Radio: state.set(ControlState::On); break;
        case ButtonType::MomentaryPushIn: break;
    }
    highlighted.set(false);
    // Comes after the state change, so an action that reads state() sees the new value.
    sendAction();
    return true;
}

// Measures the content first, then adds room for the type and bezel. A bordered push button with a
// 16x16 leading image and 40x14 text has content of 16 + 4 + 40 = 60 by 16, and ends up 88 by 26.
Size Button::intrinsicContentSize() const {
    auto& r = Application::shared().rendering();
    const std::string text = displayedText();
    const Size textSize = text.empty() ? Size{} : r.measureText(text, font());
    const Size img = image().size();
    const bool showImage = !image().isNull() && imagePosition() != ImagePosition::NoImage;
    const bool showText = !text.empty() && imagePosition() != ImagePosition::ImageOnly;
    double w = 0, h = 0;
    if (showImage && showText) {
        if (imagePosition() == ImagePosition::ImageAbove || imagePosition() == ImagePosition::ImageBelow) {
            w = std::max(img.width, textSize.width);
            h = img.height + 4 + textSize.height;
        } else {
            w = img.width + 4 + textSize.width;
            h = std::max(img.height, textSize.height);
        }
    } else if (showImage) {
        w = img.width;
        h = img.height;
    } else {
        w = textSize.width;
        // With an empty title the height is still one line of the font, so the button does not
        // collapse.
        h = std::max(textSize.height, r.lineHeight(font()));
    }
    switch (buttonType()) {
        case ButtonType::Switch:
        // Returns before the bezel is looked at: these kinds get 22 points of extra width and a
        // height of at least 16, bordered or not.
        case ButtonType::Radio: return {w + 22, std::max(h, 16.0)};
        default: break;
    }
    if (bezelStyle() == BezelStyle::Link || !bordered()) return {w, h};
    return {std::max(w + 28, 44.0), h + 10};
}

bool Button::mouseDown(const Event&) {
    if (!isEffectivelyEnabled()) return false;
    highlighted.set(true);
    return true;
}

bool Button::mouseUp(const Event& event) {
    const bool wasHighlighted = highlighted();
    highlighted.set(false);
    // A release without a press that began on this enabled button is left for others. After a real
    // press the release is consumed even outside the bounds, which is how a click is cancelled by
    // dragging away.
    if (!wasHighlighted) return false;
    const Point local = convertFromWindow(event.location);
    if (bounds().contains(local)) performClick();
    return true;
}

bool Button::performKeyEquivalent(const Event& event) {
    const auto key = keyEquivalent();
    if (key.empty() || event.type != EventType::KeyDown) return false;
    // Return is mapped to "\r" whatever characters the event carries, so it matches the default
    // button's key equivalent.
    const std::string chars = event.key == Key::Return ? std::string("\r") : event.characters;
    // Modifiers must match exactly; an extra Shift makes the key equivalent miss.
    if (chars != key || event.modifiers != keyEquivalentModifiers()) return false;
    return performClick();
}

bool Button::keyDown(const Event& event) {
    // Refusing repeats makes a held Space click once rather than continuously.
    if (event.key != Key::Space || event.modifiers != NoModifier || event.isRepeat) return false;
    return performClick();
}

std::string Button::accessibilityValue() const {
    if (buttonType() == ButtonType::Switch || buttonType() == ButtonType::Radio)
        return state() == ControlState::On ? "1" : state() == ControlState::Mixed ? "2" : "0";
    return {};
}

std::string Button::accessibilityName() const {
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    if (auto text = displayedText(); !text.empty()) return text;
    return image().symbolName().empty() ? image().name() : image().symbolName();
}

std::string Button::displayedText() const {
    // A styled title wins over the plain one whenever it is set, even if its text is empty.
    if (auto a = attributedTitle()) return a->plainText();
    return title();
}

}  // namespace platform::ui

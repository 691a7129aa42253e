#pragma once
// A push button, checkbox, radio button or link: a title (or a styled
// title), an image, a key equivalent (Return for a default button, Escape,
// or none), a state for the kinds that keep one, and highlighting while it
// is pressed. performClick() is what a click, an accessibility press or the
// key equivalent does.

#include "platform/ui/Image.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>

namespace platform::ui {

enum class ButtonType { MomentaryPushIn, PushOnPushOff, Toggle, Switch, Radio };
enum class BezelStyle { Rounded, Inline, Borderless, Link };
enum class ImagePosition { NoImage, ImageOnly, ImageLeading, ImageTrailing, ImageAbove, ImageBelow };

class Button : public Control {
public:
    explicit Button(std::string title = {}, Action action = {});
    static std::shared_ptr<Button> checkbox(std::string title, Action action = {});
    static std::shared_ptr<Button> radio(std::string title, Action action = {});
    static std::shared_ptr<Button> link(std::string title, Action action = {});

    Property<std::string> title;
    Property<std::string> alternateTitle;
    Property<std::optional<StyledText>> attributedTitle;
    Property<Image> image;
    Property<Image> alternateImage;
    Property<ImagePosition> imagePosition;
    // "\r" makes the default button; empty for none.
    Property<std::string> keyEquivalent;
    Property<unsigned> keyEquivalentModifiers;
    Property<ButtonType> buttonType;
    Property<BezelStyle> bezelStyle;
    Property<bool> bordered;
    Property<ControlState> state;
    Property<bool> highlighted;
    Property<bool> hasDestructiveAction;
    Property<std::optional<Color>> contentTintColor;
    Property<bool> imageDimsWhenDisabled;

    // Clicks the button when it takes input; false when it does not.
    bool performClick();

    Size intrinsicContentSize() const override;
    bool mouseDown(const Event& event) override;
    bool mouseUp(const Event& event) override;
    bool performKeyEquivalent(const Event& event) override;
    // Buttons take the focus (Tab reaches them) and Space clicks them.
    bool acceptsFirstResponder() const override { return !refusesFirstResponder() && isEffectivelyEnabled(); }
    bool keyDown(const Event& event) override;
    bool accessibilityPerformPress() override { return performClick(); }
    std::string accessibilityValue() const override;
    std::string accessibilityName() const override;
    std::string displayedText() const override;
    std::string kindName() const override { return "Button"; }

private:
    Subscription typeChanges_;
};

}  // namespace platform::ui

/*
 * Holds the text of fields and labels, edits it from key events and measures it for layout. Typed
 * keys go from keyDown to userDidEdit, which stores the text before signalling, so listeners read
 * the new value. The editable flag steers much of the rest: the accessibility role, whether the
 * text is reported as value or name, and whether the width is natural.
 */
#include "platform/ui/controls/TextField.h"

#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"

namespace platform::ui {
namespace {

// Removes one UTF-8 code point: continuation bytes (10xxxxxx) first, then the lead byte. For C3 A9
// the loop drops A9 and the last line drops C3. Empty text stays empty.
void eraseLastCharacter(std::string& s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
}

bool isTypedText(const Event& e) {
    if (e.characters.empty() || (e.modifiers & (CommandKey | ControlKey)) != 0) return false;
    // The unsigned cast lets UTF-8 bytes from 0x80 up pass the test; as negative chars they would
    // fail it. Control characters and 0x7f are refused.
    const auto first = static_cast<unsigned char>(e.characters[0]);
    return first >= 0x20 && first != 0x7f;
}

}  // namespace

TextField::TextField(std::string text)
    : Control({}, AccessibilityRole::TextField),
      stringValue(this, std::move(text), Effect::Layout),
      attributedStringValue(this, std::nullopt, Effect::Layout),
      placeholder(this, {}),
      editable(this, true),
      selectable(this, true),
      bezeled(this, true),
      drawsBackground(this, true),
      textColor(this, std::nullopt),
      backgroundColor(this, std::nullopt),
      maximumNumberOfLines(this, 1, Effect::Layout),
      preferredMaxLayoutWidth(this, 0.0, Effect::Layout) {
    // Keeps the role in step with editable; label() relies on this when it clears the flag after
    // construction.
    editableChanges_ = editable.observe([this](const bool& e) {
        accessibilityRole.set(e ? AccessibilityRole::TextField : AccessibilityRole::StaticText);
    });
}

std::shared_ptr<TextField> TextField::label(std::string text) {
    auto f = std::make_shared<TextField>(std::move(text));
    f->editable.set(false);
    f->selectable.set(false);
    f->bezeled.set(false);
    f->drawsBackground.set(false);
    return f;
}

std::shared_ptr<TextField> TextField::wrappingLabel(std::string text) {
    auto f = label(std::move(text));
    f->maximumNumberOfLines.set(0);
    return f;
}

void TextField::userDidEdit(std::string text) {
    platform::assertMainThread("ui::TextField::userDidEdit");
    stringValue.set(std::move(text));
    textDidChange.emit();
}

std::string TextField::displayedText() const {
    if (auto a = attributedStringValue()) return a->plainText();
    return stringValue();
}

// A field that is not editable gives its text as its name instead, so the text is not reported
// twice.
std::string TextField::accessibilityValue() const { return editable() ? displayedText() : std::string(); }

std::string TextField::accessibilityName() const {
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    if (!editable()) return displayedText();
    // A field is named by the label bound to it, else by its placeholder.
    if (auto title = accessibilityTitle(); !title.empty()) return title;
    return placeholder();
}

Size TextField::measure(double width) const {
    auto& r = Application::shared().rendering();
    std::string text = displayedText();
    if (text.empty()) text = placeholder();
    // One line is measured without a width limit and gets exactly one line height. Wrapped text is
    // at least one line high and, above 1, capped: a maximum of 3 at line height 16 cuts 80 to 48.
    // The bezel is added after the cap, making 54.
    Size s = r.measureText(text, font(), wraps() ? width : 0);
    if (!wraps()) s.height = r.lineHeight(font());
    s.height = std::max(s.height, r.lineHeight(font()));
    if (maximumNumberOfLines() > 1) s.height = std::min(s.height, r.lineHeight(font()) * maximumNumberOfLines());
    if (bezeled()) {
        s.width += 8;
        s.height += 6;
    }
    return s;
}

Size TextField::intrinsicContentSize() const {
    Size s = measure(wraps() ? preferredMaxLayoutWidth() : 0);
    // An editable field has no natural width; its rules give it one.
    if (editable()) s.width = kNoIntrinsicMetric;
    return s;
}

Size TextField::sizeThatFits(Size proposal) const {
    // Takes off the 8 that measure() adds back for the bezel, so a bezeled field offered 200 wraps
    // its text at 192.
    const double width = proposal.width > 0 ? proposal.width - (bezeled() ? 8 : 0) : preferredMaxLayoutWidth();
    Size s = measure(width);
    if (proposal.width > 0 && (wraps() || editable())) s.width = proposal.width;
    return s;
}

bool TextField::keyDown(const Event& event) {
    if (!editable() || !isEffectivelyEnabled()) return false;
    if (event.key == Key::Backspace) {
        std::string v = stringValue();
        eraseLastCharacter(v);
        userDidEdit(std::move(v));
        return true;
    }
    // Return is consumed only if there is an action and it is sent; otherwise the caller sees it
    // as unhandled.
    if (event.key == Key::Return) return hasAction() && sendAction();
    if (event.key != Key::Character && event.key != Key::Space) return false;
    if (!isTypedText(event)) return false;
    userDidEdit(stringValue() + event.characters);
    return true;
}

}  // namespace platform::ui

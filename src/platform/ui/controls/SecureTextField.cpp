/*
 * Edits a secret while showing only bullets. Key presses work on a temporary copy of the bytes,
 * which replaces the stored secret and is then wiped; textDidChange follows edits by the person
 * but not setSecret. The bullets and the length count characters, while the description prints a
 * fixed marker in place of the text.
 */
#include "platform/ui/controls/SecureTextField.h"

#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"

#include <fmt/format.h>

namespace platform::ui {

SecureTextField::SecureTextField()
    : Control({}, AccessibilityRole::SecureTextField), placeholder(this, {}), editable(this, true) {}

void SecureTextField::setSecret(Secret secret) {
    platform::assertMainThread("ui::SecureTextField::setSecret");
    secret_ = std::move(secret);
    noteChange();
}

void SecureTextField::userDidEdit(Secret secret) {
    platform::assertMainThread("ui::SecureTextField::userDidEdit");
    secret_ = std::move(secret);
    noteChange();
    textDidChange.emit();
}

std::size_t SecureTextField::length() const {
    std::size_t n = 0;
    for (unsigned char c : secret_.reveal())
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string SecureTextField::displayedText() const {
    std::string out;
    for (std::size_t i = 0; i < length(); ++i) out += "\u2022";
    return out;
}

std::string SecureTextField::accessibilityName() const {
    // The first name that is not empty wins: label, title, then placeholder. The secret is never
    // used as a name.
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    if (auto title = accessibilityTitle(); !title.empty()) return title;
    return placeholder();
}

std::string SecureTextField::description() const {
    return fmt::format("<SecureTextField id='{}' name='{}' frame={} text=<private>>", accessibilityIdentifier(),
                       accessibilityName(), toString(frame()));
}

Size SecureTextField::intrinsicContentSize() const {
    auto& r = Application::shared().rendering();
    return {kNoIntrinsicMetric, r.lineHeight(font()) + 6};
}

bool SecureTextField::keyDown(const Event& event) {
    if (!editable() || !isEffectivelyEnabled()) return false;
    std::string bytes(secret_.reveal());
    bool changed = false;
    // Removes a whole UTF-8 character: continuation bytes first, then the byte that leads them.
    // From 61 C3 A9 this leaves 61.
    if (event.key == Key::Backspace) {
        while (!bytes.empty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80) bytes.pop_back();
        if (!bytes.empty()) bytes.pop_back();
        changed = true;
    } else if ((event.key == Key::Character || event.key == Key::Space) && !event.characters.empty() &&
               (event.modifiers & (CommandKey | ControlKey)) == 0 &&
               static_cast<unsigned char>(event.characters[0]) >= 0x20 && event.characters[0] != 0x7f) {
        // Reached only for text without Command or Control whose first byte is not a control
        // character, so shortcuts insert nothing.
        bytes += event.characters;
        changed = true;
    } else if (event.key == Key::Return) {
        // This branch returns early, so the copy is wiped here, before the action runs.
        platform::secureWipe(bytes.data(), bytes.size());
        // Without an action Return is reported as not handled.
        return hasAction() && sendAction();
    }
    if (changed) {
        // The new secret is stored before listeners are told, so they read the edited value.
        secret_ = Secret(bytes);
        noteChange();
        textDidChange.emit();
    }
    // Also reached by keys that changed nothing, since the copy was made before the key was
    // examined.
    platform::secureWipe(bytes.data(), bytes.size());
    return changed;
}

}  // namespace platform::ui

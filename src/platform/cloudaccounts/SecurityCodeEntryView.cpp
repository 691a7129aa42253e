/*
 * Wraps one secure field and tells a delegate when the code changes and when it is complete. Text
 * changes go through edited(), which strips a numeric entry down to digits and reports completion
 * when the length is reached. The field's own action reports completion for any nonempty entry,
 * whatever the kind.
 */
#include "platform/cloudaccounts/SecurityCodeEntryView.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"

#include <algorithm>
#include <cctype>

namespace platform::cloudaccounts {

namespace {

constexpr std::size_t kDefaultLength = 6;
constexpr double kFieldHeight = 28;

}  // namespace

SecurityCodeEntryView::SecurityCodeEntryView(Kind kind, std::optional<std::int64_t> length, std::string placeholder,
                                             Delegate delegate)
    : kind_(kind),
      length_(length && *length > 0 ? static_cast<std::size_t>(*length) : kDefaultLength),
      delegate_(std::move(delegate)),
      field_(std::make_shared<ui::SecureTextField>()) {
    field_->placeholder.set(std::move(placeholder));
    field_->accessibilityIdentifier.set(kFieldIdentifier);
    field_->accessibilityLabel.set(field_->placeholder());
    changed_ = field_->textDidChange.connect([this] { edited(); });
    field_->setAction([this](ui::Control&) {
        if (hasCode() && delegate_.didEnterCode) delegate_.didEnterCode();
    });
    addSubview(field_);
}

const Secret& SecurityCodeEntryView::code() const { return field_->secret(); }

bool SecurityCodeEntryView::hasCode() const { return !field_->isEmpty(); }

void SecurityCodeEntryView::edited() {
    if (kind_ == Kind::Numeric) {
        std::string_view typed = field_->secret().reveal();
        // The text is rewritten only when something other than a digit is in it: with length 6,
        // "12a34567" becomes "123456". The unsigned char matters, as std::isdigit is undefined for
        // negative values.
        if (std::any_of(typed.begin(), typed.end(), [](unsigned char c) { return !std::isdigit(c); })) {
            std::string digits;
            for (unsigned char c : typed)
                if (std::isdigit(c) && digits.size() < length_) digits.push_back(static_cast<char>(c));
            field_->setSecret(Secret(digits));
            secureWipe(digits.data(), digits.size());
        }
    }
    if (delegate_.codeDidChange) delegate_.codeDidChange();
    const bool complete = kind_ == Kind::Numeric && field_->length() >= length_;
    if (complete && !reported_) {
        // Set before the delegate is called, so an edit made from inside that call does not report
        // the same code again. Deleting a digit rearms it, and retyping the digit reports once
        // more.
        reported_ = true;
        if (delegate_.didEnterCode) delegate_.didEnterCode();
    }
    if (!complete) reported_ = false;
}

void SecurityCodeEntryView::setEntryEnabled(bool enabled) {
    field_->enabled.set(enabled);
    field_->editable.set(enabled);
}

void SecurityCodeEntryView::showIncorrectCode(const std::string& note) {
    field_->clear();
    // The note goes into the accessibility label only; an empty note puts the plain placeholder
    // back.
    field_->accessibilityLabel.set(note.empty() ? field_->placeholder() : field_->placeholder() + ". " + note);
}

bool SecurityCodeEntryView::focus() {
    ui::Window* w = window();
    return w && w->makeFirstResponder(field_.get());
}

ui::Size SecurityCodeEntryView::intrinsicContentSize() const { return {260, kFieldHeight}; }

void SecurityCodeEntryView::layout() {
    const ui::Rect b = bounds();
    // A height of 40 gives a field of 28, a height of 20 gives 20, and a height of 0 falls back to
    // 28.
    field_->frame.set({0, 0, b.width(), std::min(kFieldHeight, b.height() > 0 ? b.height() : kFieldHeight)});
}

}  // namespace platform::cloudaccounts

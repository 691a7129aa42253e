/*
 * A read-only label that notes whether its text is taller than a reference height measured in
 * awakeFromNib. New text is set on the main queue, so it may not show yet when setStringValue
 * returns.
 */
#include "app/panes/TextFieldCellWithMultilineProperty.h"

#include "platform/dispatch/DispatchQueue.h"

TextFieldCellWithMultilineProperty::TextFieldCellWithMultilineProperty(std::string text)
    : platform::ui::TextField(std::move(text)) {
    editable.set(false);
    bezeled.set(false);
    drawsBackground.set(false);
    maximumNumberOfLines.set(0);
    awakeFromNib();
}

void TextFieldCellWithMultilineProperty::awakeFromNib() { lineHeight_ = textHeight(); }

double TextFieldCellWithMultilineProperty::textHeight() const {
    return sizeThatFits({frame().width(), 0}).height;
}

void TextFieldCellWithMultilineProperty::setStringValue(std::string text) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, text = std::move(text)]() mutable {
        // The weak pointer lets the label be destroyed while a change waits; that change is then
        // dropped.
        auto self = std::static_pointer_cast<TextFieldCellWithMultilineProperty>(weak.lock());
        if (!self) return;
        self->stringValue.set(std::move(text));
        self->multiline_ = self->textHeight() > self->lineHeight_;
    });
}

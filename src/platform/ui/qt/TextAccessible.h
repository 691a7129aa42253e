#pragma once
// The text side of a text field, password field or text view for assistive
// technology: reading (text, caret, selection) and editing (insert, delete,
// replace). An edit made here reaches the view as the person's own edit,
// with the same notifications as typing, and only while the view takes
// input. A password field reads as one bullet per character: its text
// is never given out, only written. Main thread.

#include "platform/ui/qt/TreeAccessible.h"

namespace platform::ui::qt {

class TextAccessible : public TreeAccessible, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit TextAccessible(QWidget* widget);

    using TreeAccessible::text;
    void* interface_cast(QAccessible::InterfaceType t) override;
    // A field that takes edits says so, so a screen reader offers typing.
    QAccessible::State state() const override;

    // Reading.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return static_cast<int>(content().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Editing.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    // What a reader gets: the text, or a password field's bullets.
    QString content() const;
    bool takesEdits() const;
    void replaceSecret(int start, int end, const QString& text);
};

}  // namespace platform::ui::qt

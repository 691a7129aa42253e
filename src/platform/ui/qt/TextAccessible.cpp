/*
 * Answers assistive technology about a text widget and turns its edits into edits of the view.
 * Reading goes to the Qt widget when it is a line edit or a text browser; otherwise content() asks
 * the view for a password field's length and answers in bullets. Offsets count positions in
 * content(), so reading, selecting and editing share one scale. Deleting, inserting and replacing
 * all run through replaceText(), which asks takesEdits() first, updates the widget and then tells
 * the view by userDidEdit(). A password field branches off to replaceSecret(), which works on the
 * secret's bytes.
 */
#include "platform/ui/qt/TextAccessible.h"

#include "platform/foundation/Secret.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/QtConvert.h"

#include <QTextCursor>

#include <algorithm>
#include <string>

namespace platform::ui::qt {
namespace {

constexpr char16_t kBullet = u'\u2022';

// The byte offset of the character at `index` in UTF-8 text (the end when
// there are fewer characters).
std::size_t byteOffset(std::string_view utf8, int index) {
    std::size_t i = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so only first bytes count.
    // In "aé" (61 C3 A9) index 1 gives offset 1, and index 2 runs out of characters and gives 3,
    // the size.
    for (int seen = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (seen++ == index) return i;
    }
    return utf8.size();
}

}  // namespace

TextAccessible::TextAccessible(QWidget* widget) : TreeAccessible(widget) {}

// Each interface is a separate base at its own address, and void* loses the type: the cast to the
// exact interface has to come before the return.
void* TextAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return TreeAccessible::interface_cast(t);
}

// Worked out anew at each call, because takesEdits() also depends on the window and the
// application, not on the field alone.
QAccessible::State TextAccessible::state() const {
    QAccessible::State s = TreeAccessible::state();
    const bool edits = takesEdits();
    s.editable = edits;
    s.readOnly = !edits;
    return s;
}

QString TextAccessible::content() const {
    if (auto* edit = qobject_cast<QLineEdit*>(object())) return edit->text();
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) return browser->toPlainText();
    auto* secure = dynamic_cast<SecureTextField*>(view().get());
    // Only the length is read from the password field, not its secret. With no such view the
    // content is empty, which makes characterCount() 0 and clamps offsets to 0.
    return secure ? QString(static_cast<qsizetype>(secure->length()), QChar(kBullet)) : QString();
}

bool TextAccessible::takesEdits() const {
    auto v = view();
    if (!v || !v->window()) return false;
    // A window the application takes no input for refuses edits here too. With no current
    // application the view's own state decides.
    if (auto* app = Application::current(); app && !app->acceptsInput(*v->window())) return false;
    if (auto* field = dynamic_cast<TextField*>(v.get())) return field->editable() && field->isEffectivelyEnabled();
    if (auto* secure = dynamic_cast<SecureTextField*>(v.get())) return secure->editable() && secure->isEffectivelyEnabled();
    // A text view is asked whether it is hidden where the two fields are asked whether they are
    // enabled.
    if (auto* text = dynamic_cast<TextView*>(v.get())) return text->editable() && !v->isHiddenOrHasHiddenAncestor();
    return false;
}

// --- reading -------------------------------------------------------------------

void TextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0) return;
    // QLineEdit gives -1 as the start when nothing is selected, so without this test -1 would
    // replace the 0 set above.
    if (auto* edit = qobject_cast<QLineEdit*>(object()); edit && edit->hasSelectedText()) {
        *startOffset = edit->selectionStart();
        *endOffset = edit->selectionEnd();
    } else if (auto* browser = qobject_cast<QTextBrowser*>(object())) {
        const QTextCursor c = browser->textCursor();
        *startOffset = c.selectionStart();
        *endOffset = c.selectionEnd();
    }
}

int TextAccessible::selectionCount() const {
    if (auto* edit = qobject_cast<QLineEdit*>(object())) return edit->hasSelectedText() ? 1 : 0;
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) return browser->textCursor().hasSelection() ? 1 : 0;
    return 0;
}

// There is one selection at most, so adding one replaces what was selected.
void TextAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TextAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    if (auto* edit = qobject_cast<QLineEdit*>(object())) edit->deselect();
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) {
        QTextCursor c = browser->textCursor();
        c.clearSelection();
        // textCursor() hands out a copy: a change to it shows only once it is set back.
        browser->setTextCursor(c);
    }
}

void TextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int n = characterCount();
    startOffset = std::clamp(startOffset, 0, n);
    endOffset = std::clamp(endOffset, 0, n);
    // QLineEdit wants a start and a length. Offsets 5 and 2 give a length of -3, which selects
    // backwards from 5 and leaves the caret at 2.
    if (auto* edit = qobject_cast<QLineEdit*>(object())) edit->setSelection(startOffset, endOffset - startOffset);
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) {
        QTextCursor c = browser->textCursor();
        // The first move drops the anchor at the start; the second keeps it there and takes the
        // caret to the end.
        c.setPosition(startOffset);
        c.setPosition(endOffset, QTextCursor::KeepAnchor);
        browser->setTextCursor(c);
    }
}

int TextAccessible::cursorPosition() const {
    if (auto* edit = qobject_cast<QLineEdit*>(object())) return edit->cursorPosition();
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) return browser->textCursor().position();
    return characterCount();  // a password field's caret stays at the end
}

void TextAccessible::setCursorPosition(int position) {
    // QTextCursor ignores a position outside its document, so the nearest valid one is used
    // instead.
    position = std::clamp(position, 0, characterCount());
    if (auto* edit = qobject_cast<QLineEdit*>(object())) edit->setCursorPosition(position);
    if (auto* browser = qobject_cast<QTextBrowser*>(object())) {
        QTextCursor c = browser->textCursor();
        c.setPosition(position);
        browser->setTextCursor(c);
    }
}

QString TextAccessible::text(int startOffset, int endOffset) const {
    const QString all = content();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // A negative end means the end of the text. The start is clamped first because it is the lower
    // bound here: 8 to 3 in ten characters becomes 8 to 8, an empty string.
    endOffset = endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int TextAccessible::offsetAtPoint(const QPoint& point) const {
    // The point comes in screen coordinates and is mapped to the widget's own; a browser's text is
    // laid out in its viewport, so that is mapped to instead.
    if (auto* edit = qobject_cast<QLineEdit*>(object())) return edit->cursorPositionAt(edit->mapFromGlobal(point));
    if (auto* browser = qobject_cast<QTextBrowser*>(object()))
        return browser->cursorForPosition(browser->viewport()->mapFromGlobal(point)).position();
    return -1;
}

QString TextAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

// --- editing -------------------------------------------------------------------

void TextAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (!takesEdits()) return;
    const int n = characterCount();
    // The offsets may come in either order: 7 and 2 replace the same range as 2 and 7. An
    // insertion has both equal.
    const int start = std::clamp(std::min(startOffset, endOffset), 0, n);
    const int end = std::clamp(std::max(startOffset, endOffset), 0, n);
    // This has to come before content() is spliced: for a password field that is bullets, and they
    // would be written back as the password.
    if (qobject_cast<MirrorSecureField*>(object())) {
        replaceSecret(start, end, text);
        return;
    }
    const QString all = content();
    // Replacing 1 to 3 of "hello" with "X" gives "h" + "X" + "lo", with the caret at 2, after the
    // inserted text.
    const QString edited = all.left(start) + text + all.mid(end);
    auto v = view();
    if (auto* edit = qobject_cast<QLineEdit*>(object())) {
        // setText() moves the caret to the end, so the caret is placed after it. It does not emit
        // textEdited as typing does; the view hears of the edit through userDidEdit().
        edit->setText(edited);
        edit->setCursorPosition(start + static_cast<int>(text.size()));
        if (auto* field = dynamic_cast<TextField*>(v.get())) field->userDidEdit(toStdString(edited));
    } else if (auto* browser = qobject_cast<MirrorTextBrowser*>(object())) {
        browser->showDocument(edited, false);
        if (auto* textView = dynamic_cast<TextView*>(v.get())) textView->userDidEdit(toStdString(edited));
    }
}

void TextAccessible::replaceSecret(int start, int end, const QString& text) {
    auto* secure = dynamic_cast<SecureTextField*>(view().get());
    if (!secure) return;
    // A view of bytes owned elsewhere: both kept pieces are copied out of it before userDidEdit()
    // hands over the new secret.
    const std::string_view old = secure->secret().reveal();
    const std::size_t from = byteOffset(old, start);
    const std::size_t to = byteOffset(old, end);
    QByteArray inserted = text.toUtf8();
    std::string bytes;
    // The full size is reserved up front so that no append reallocates, which would leave a part
    // of the password behind in freed memory, out of reach of the wipe below.
    bytes.reserve(old.size() - (to - from) + static_cast<std::size_t>(inserted.size()));
    bytes.append(old.substr(0, from));
    bytes.append(inserted.constData(), static_cast<std::size_t>(inserted.size()));
    bytes.append(old.substr(to));
    secure->userDidEdit(Secret(bytes));
    // Both buffers are ordinary memory and would still hold password text after being freed.
    platform::secureWipe(bytes.data(), bytes.size());
    platform::secureWipe(inserted.data(), static_cast<std::size_t>(inserted.size()));
}

}  // namespace platform::ui::qt

/*
 * Makes the Qt widget for a view and copies the view's state onto it. The kind worked out from the
 * view picks the widget class and is stored on the widget, so that WindowMirror can tell when the
 * view has become another kind and needs a new widget. A sync first applies what all views share,
 * then the part for the view's own type. State flows from view to widget; what the person types or
 * clicks in text flows back through the signal handlers connected at creation. Several setters
 * compare first, so that a sync that changes nothing leaves cursors and listeners alone.
 */
#include "platform/ui/qt/WidgetSync.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtRenderingService.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QPixmap>

namespace platform::ui::qt {
namespace {

// Gives the horizontal part only; a label adds its vertical flag to it. Alignments without a case
// of their own read as left.
Qt::Alignment alignmentOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return Qt::AlignHCenter;
        case TextAlignment::Right: return Qt::AlignRight;
        case TextAlignment::Justified: return Qt::AlignJustify;
        default: return Qt::AlignLeft;
    }
}

// Sets three roles because widgets read different ones: a label draws with WindowText, a line edit
// with Text, a button with ButtonText. The early return spares the palette change event when the
// colour is already there.
void setTextColour(QWidget& w, const Color& colour, Appearance appearance) {
    const QColor c = toQColor(colour, appearance);
    if (w.palette().color(QPalette::WindowText) == c && w.palette().color(QPalette::ButtonText) == c) return;
    QPalette palette = w.palette();
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    w.setPalette(palette);
}

// A button's bezel follows the appearance: Qt's style draws it from the
// palette's button roles, which otherwise stay those of a light desktop and
// leave light text on a light face in the dark appearance.
void setBezelColours(QWidget& w, Appearance appearance) {
    static constexpr QPalette::ColorRole kBezelRoles[] = {QPalette::Button, QPalette::Light, QPalette::Midlight,
                                                           QPalette::Mid,    QPalette::Dark,  QPalette::Shadow};
    // The dark palette is built from a single button colour, from which Qt derives the lighter and
    // darker shades of the bezel.
    const QPalette source = appearance == Appearance::Dark ? QPalette(QColor(0x55, 0x55, 0x55)) : QApplication::palette();
    QPalette palette = w.palette();
    bool changed = false;
    for (QPalette::ColorRole role : kBezelRoles) {
        if (palette.color(role) == source.color(role)) continue;
        palette.setColor(role, source.color(role));
        changed = true;
    }
    if (changed) w.setPalette(palette);
}

// Qt announces some changes (accessibility events, font propagation) even
// when the value is the same; the presenter sets only what changed.
void setFontIfChanged(QWidget& w, const QFont& f) {
    if (w.font() != f) w.setFont(f);
}

// A template because link and kind are reached through the concrete widget class. Both must be set
// before the widget is handed out: WindowMirror finds the view through the link and compares the
// kind on later syncs.
template <typename Widget>
void linkAndMake(Widget* w, View& view, WidgetSync::Kind kind) {
    w->link(view.sharedView());
    w->kind = kind;
}

// Applies what does not depend on the kind of widget. The frame can be used as it is because
// widgets are parented as their views are.
void syncCommon(View& view, QWidget& w) {
    w.setGeometry(toQRect(view.frame()));
    const double alpha = view.presentationAlpha();
    // A fully transparent view is hidden outright, not drawn at opacity 0, so an alpha of 0 needs
    // no effect below.
    bool visible = !view.hidden() && alpha > 0.0;
    if (auto* spinner = dynamic_cast<ProgressIndicator*>(&view)) visible = visible && spinner->isShowing();
    // Only a partly transparent view carries an effect, since Qt draws such a widget through an
    // offscreen picture. At 0.5 the effect is made once and then reused; back at 1.0 it is
    // removed, and Qt deletes it.
    if (alpha > 0.0 && alpha < 1.0) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w.graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(&w);
            w.setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    } else if (w.graphicsEffect()) {
        w.setGraphicsEffect(nullptr);
    }
    // A control is disabled by its own flag or by its place in the tree. Views that are not
    // controls keep Qt's enabled state.
    if (auto* control = dynamic_cast<Control*>(&view)) w.setEnabled(control->enabled() && view.isInteractionEnabledInTree());
    if (const QString id = toQString(view.accessibilityIdentifier()); w.objectName() != id) w.setObjectName(id);
    if (const QString name = toQString(view.accessibilityName()); w.accessibleName() != name) w.setAccessibleName(name);
    if (const QString help = toQString(view.accessibilityHelp()); w.accessibleDescription() != help)
        w.setAccessibleDescription(help);
    // Qt's focus follows the toolkit's: a click focuses what Tab would reach.
    const Qt::FocusPolicy focus = view.acceptsFirstResponder() ? Qt::StrongFocus : Qt::NoFocus;
    if (w.focusPolicy() != focus) w.setFocusPolicy(focus);
    // Asks how the widget stands relative to its parent. Plain isVisible() is false for every
    // child of a window not yet shown, so comparing with it would set visibility again at each
    // sync.
    if (w.isVisibleTo(w.parentWidget()) != visible || w.isHidden() == visible) w.setVisible(visible);
}

// Serves push buttons, check boxes and radio buttons alike through their common base; only the
// flat and default settings need a real QPushButton.
void syncButton(Button& b, QAbstractButton& w) {
    const Appearance appearance = b.effectiveAppearance();
    setFontIfChanged(w, toQFont(b.font()));
    const bool imageOnly = b.imagePosition() == ImagePosition::ImageOnly;
    w.setText(imageOnly ? QString() : toQString(b.displayedText()));
    if (!b.image().isNull() && b.imagePosition() != ImagePosition::NoImage) {
        // The alternate image stands for the pressed or "on" button.
        const bool alternate = !b.alternateImage().isNull() && (b.state() == ControlState::On || b.highlighted());
        // A copy, so the tint colours only the picture shown and leaves the button's own image as
        // it was.
        Image image = alternate ? b.alternateImage() : b.image();
        if (auto tint = b.contentTintColor()) image = image.withTint(*tint);
        const QPixmap pixmap = QPixmap::fromImage(QtRenderingService::toQImage(image));
        QIcon icon(pixmap);
        // A button that keeps its image undimmed shows the same picture when disabled.
        if (!b.imageDimsWhenDisabled()) icon.addPixmap(pixmap, QIcon::Disabled);
        w.setIcon(icon);
        // Follows the image's own size; otherwise Qt would fit the icon into the style's default
        // size. Fractions are dropped, so 16.5 becomes 16.
        w.setIconSize(QSize(static_cast<int>(image.size().width), static_cast<int>(image.size().height)));
    } else {
        w.setIcon(QIcon());
    }
    if (b.buttonType() == ButtonType::Switch || b.buttonType() == ButtonType::Radio) {
        // Must come before setChecked, which Qt ignores on a button that is not checkable. Any
        // state other than On shows as unchecked.
        w.setCheckable(true);
        w.setChecked(b.state() == ControlState::On);
    } else {
        w.setDown(b.highlighted());
    }
    if (auto* push = qobject_cast<QPushButton*>(&w)) {
        push->setFlat(!b.bordered() || b.bezelStyle() == BezelStyle::Link || b.bezelStyle() == BezelStyle::Borderless);
        // Inside a dialog Qt makes push buttons auto-default, and Return would press whichever has
        // the focus. Here only the button whose key equivalent is Return is the default.
        push->setAutoDefault(false);
        push->setDefault(b.keyEquivalent() == "\r");
    }
    setBezelColours(w, appearance);
    // A link keeps the system link colour even when the button has a tint; other buttons use the
    // tint, or the label colour without one.
    if (b.bezelStyle() == BezelStyle::Link) setTextColour(w, Color::system(SystemColor::Link), appearance);
    else setTextColour(w, b.contentTintColor().value_or(Color::system(SystemColor::Label)), appearance);
}

void syncLabel(TextField& f, QLabel& w) {
    const Appearance appearance = f.effectiveAppearance();
    setFontIfChanged(w, toQFont(f.font()));
    // Styled text wins over the plain string. The format is set explicitly each time because
    // QLabel otherwise guesses, and a plain string such as "<b>x</b>" would be shown as markup.
    if (auto styled = f.attributedStringValue()) {
        w.setTextFormat(Qt::RichText);
        w.setText(toHtml(*styled));
    } else {
        w.setTextFormat(Qt::PlainText);
        w.setText(toQString(f.stringValue()));
    }
    w.setWordWrap(f.wraps());
    // Wrapped text starts at the top of the frame, while a single line sits in the middle of its
    // height.
    w.setAlignment(alignmentOf(f.alignment()) | (f.wraps() ? Qt::AlignTop : Qt::AlignVCenter));
    setTextColour(w, f.textColor().value_or(Color::system(SystemColor::Label)), appearance);
    w.setAutoFillBackground(f.drawsBackground() && f.backgroundColor());
    if (f.drawsBackground() && f.backgroundColor()) {
        // Read after setTextColour has run, so the copy already holds the new text colour and
        // setting it back keeps both.
        QPalette palette = w.palette();
        palette.setColor(QPalette::Window, toQColor(*f.backgroundColor(), appearance));
        w.setPalette(palette);
    }
}

void syncLineEdit(TextField& f, QLineEdit& w) {
    setFontIfChanged(w, toQFont(f.font()));
    w.setReadOnly(!f.editable());
    w.setFrame(f.bezeled());
    w.setPlaceholderText(toQString(f.placeholder()));
    const QString text = toQString(f.stringValue());
    // Setting the text moves the cursor to the end and drops the selection. After typing, the view
    // normally holds the same string, so the comparison leaves the cursor where the person put it.
    if (w.text() != text) w.setText(text);
    w.setAlignment(alignmentOf(f.alignment()));
}

void syncCombo(PopUpButton& p, QComboBox& w) {
    setFontIfChanged(w, toQFont(p.font()));
    QStringList titles;
    for (const auto& t : p.itemTitles()) titles << toQString(t);
    QStringList current;
    for (int i = 0; i < w.count(); ++i) current << w.itemText(i);
    // The list is refilled only when a title or the order differs, since clearing it also loses
    // the current item.
    if (current != titles) {
        w.clear();
        w.addItems(titles);
    }
    // Comes after the refill, because Qt selects the first item when items are added to an empty
    // box. Going by index also keeps two items with the same title apart.
    w.setCurrentIndex(static_cast<int>(p.selectedIndex()));
}

void syncTextBrowser(TextView& t, MirrorTextBrowser& w) {
    w.setReadOnly(!t.editable());
    setFontIfChanged(w, toQFont(t.font()));
    const bool html = t.kind() != TextKind::Plain;
    const QString source = t.kind() == TextKind::Html  ? toQString(t.htmlSource())
                           : t.kind() == TextKind::Styled ? toHtml(t.text())
                                                       : toQString(t.string());
    // Compares with the source last shown, not with the widget's contents, because Qt rewrites
    // HTML when it is read back. Read-only state and font are set above this return, so they
    // follow the view even when the text is unchanged.
    if (source == w.shownSource) return;
    w.showDocument(source, html);
}

void syncProgressBar(ProgressIndicator& p, QProgressBar& w) {
    if (p.indeterminate()) {
        // An empty range is Qt's way of asking for a busy bar without a value.
        w.setRange(0, 0);
    } else {
        // The range goes first because QProgressBar ignores a value outside its current range:
        // with 0 to 10 still set, a value of 50 would be lost.
        w.setRange(static_cast<int>(p.minValue()), static_cast<int>(p.maxValue()));
        w.setValue(static_cast<int>(p.doubleValue()));
    }
    w.setTextVisible(false);
}

}  // namespace

// The answer depends on the view's present state, not just its class: a text field that becomes
// editable changes from Label to LineEdit, and WindowMirror then replaces its widget.
WidgetSync::Kind WidgetSync::kindOf(View& view) {
    if (auto* b = dynamic_cast<Button*>(&view)) {
        if (b->buttonType() == ButtonType::Switch) return CheckBox;
        if (b->buttonType() == ButtonType::Radio) return RadioButton;
        return PushButton;
    }
    // Tested before TextField, so that a secure field which is also a text field does not get an
    // ordinary line edit.
    if (dynamic_cast<SecureTextField*>(&view)) return SecureLineEdit;
    if (auto* f = dynamic_cast<TextField*>(&view)) return f->editable() ? LineEdit : Label;
    if (dynamic_cast<PopUpButton*>(&view)) return ComboBox;
    if (dynamic_cast<TextView*>(&view)) return TextBrowser;
    // Only the bar style gets Qt's progress bar; other styles fall through to Plain and are drawn
    // by a MirrorView.
    if (auto* p = dynamic_cast<ProgressIndicator*>(&view); p && p->style() == ProgressStyle::Bar) return ProgressBar;
    return Plain;
}

QWidget* WidgetSync::create(View& view, QWidget* parent, const std::shared_ptr<ScaledBitmaps>& bitmaps) {
    const Kind kind = kindOf(view);
    // The handlers hold the view weakly, so a widget that Qt deletes later does not keep its view
    // alive. Once the view is gone the lock yields null and the casts in the handlers fail
    // quietly.
    std::weak_ptr<View> weak = view.sharedView();
    switch (kind) {
        case PushButton: {
            auto* w = new MirrorButton(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case CheckBox: {
            auto* w = new MirrorCheckBox(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case RadioButton: {
            auto* w = new MirrorRadioButton(parent);
            // Qt would otherwise make radio buttons under one parent exclusive and switch the
            // others off by itself, while the checked state has to come from the views.
            w->setAutoExclusive(false);
            linkAndMake(w, view, kind);
            return w;
        }
        case Label: {
            auto* w = new MirrorLabel(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case LineEdit: {
            auto* w = new MirrorLineEdit(parent);
            linkAndMake(w, view, kind);
            // textEdited fires for the person's edits and not for setText, so a sync does not echo
            // back into the view. With the widget as context, the connection ends when the widget
            // does.
            QObject::connect(w, &QLineEdit::textEdited, w, [weak](const QString& text) {
                if (auto* field = dynamic_cast<TextField*>(weak.lock().get())) field->userDidEdit(toStdString(text));
            });
            return w;
        }
        case SecureLineEdit: {
            auto* w = new MirrorSecureField(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case ComboBox: {
            auto* w = new MirrorComboBox(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case TextBrowser: {
            auto* w = new MirrorTextBrowser(parent);
            linkAndMake(w, view, kind);
            QObject::connect(w, &QTextBrowser::anchorClicked, w, [weak](const QUrl& url) {
                if (auto* text = dynamic_cast<TextView*>(weak.lock().get())) text->clickLink(toStdString(url.toString()));
            });
            // What the person types in an editable text view goes back to it.
            QObject::connect(w, &QTextEdit::textChanged, w, [weak, w] {
                auto* text = dynamic_cast<TextView*>(weak.lock().get());
                // Unlike textEdited, textChanged also fires when the program replaces the
                // document, so changes made while a document is being shown are left out.
                if (!text || w->showingDocument() || !text->editable()) return;
                // Recorded before the view hears of the edit: a sync that the edit sets off then
                // finds the same source and does not reload the document under the cursor.
                w->shownSource = w->toPlainText();
                text->userDidEdit(toStdString(w->shownSource));
            });
            return w;
        }
        case ProgressBar: {
            auto* w = new MirrorProgressBar(parent);
            linkAndMake(w, view, kind);
            return w;
        }
        case Plain: break;
    }
    // Plain views end up here, and theirs is the one widget class that takes the shared bitmaps.
    auto* w = new MirrorView(parent, bitmaps);
    linkAndMake(w, view, Plain);
    return w;
}

// The widget's class is checked as well as the view's. If they do not match, as when a field has
// just become editable, only the common part and the repaint apply.
void WidgetSync::sync(View& view, QWidget& w) {
    syncCommon(view, w);
    if (auto* b = dynamic_cast<Button*>(&view)) {
        if (auto* ab = qobject_cast<QAbstractButton*>(&w)) syncButton(*b, *ab);
    } else if (auto* secure = dynamic_cast<SecureTextField*>(&view)) {
        // Only the font is copied; the field's text is not put into the widget here. The branch
        // stands before TextField for the same reason as in kindOf.
        setFontIfChanged(w, toQFont(secure->font()));
    } else if (auto* f = dynamic_cast<TextField*>(&view)) {
        if (auto* label = qobject_cast<QLabel*>(&w)) syncLabel(*f, *label);
        else if (auto* le = qobject_cast<QLineEdit*>(&w)) syncLineEdit(*f, *le);
    } else if (auto* p = dynamic_cast<PopUpButton*>(&view)) {
        if (auto* combo = qobject_cast<QComboBox*>(&w)) syncCombo(*p, *combo);
    } else if (auto* t = dynamic_cast<TextView*>(&view)) {
        if (auto* tb = dynamic_cast<MirrorTextBrowser*>(&w)) syncTextBrowser(*t, *tb);
    } else if (auto* pi = dynamic_cast<ProgressIndicator*>(&view)) {
        if (auto* bar = qobject_cast<QProgressBar*>(&w)) syncProgressBar(*pi, *bar);
        else if (auto* mv = dynamic_cast<MirrorView*>(&w)) mv->setSpinning(pi->animating() && pi->isShowing());
    }
    // Drawn widgets have no setter that would notice a change in the view, so a repaint is asked
    // for each time. Qt merges repeated requests into one paint.
    w.update();
}

bool WidgetSync::takesTextInput(QWidget& widget) {
    if (auto* le = qobject_cast<QLineEdit*>(&widget)) return !le->isReadOnly();
    // A text browser counts even when read only, since its links still have to be clicked.
    return qobject_cast<QTextBrowser*>(&widget) != nullptr;
}

}  // namespace platform::ui::qt

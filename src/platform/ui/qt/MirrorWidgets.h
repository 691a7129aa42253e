#pragma once
// The Qt widgets the presenter makes for views: one class for each kind of
// view it mirrors, each linked (weakly) to its view. They exist as classes of
// their own so that Qt asks the presenter's accessibility factory about them
// (QAccessible looks factories up by class name) and names and roles come
// from the in-memory tree; and so that a text browser loads nothing a
// document refers to.

#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/ScaledBitmaps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace platform::ui::qt {

// What a mirror widget knows of the view it shows.
class ViewLink {
public:
    virtual ~ViewLink() = default;
    void link(const std::shared_ptr<View>& view) {
        view_ = view;
        key = view.get();
    }
    std::shared_ptr<View> linkedView() const { return view_.lock(); }
    // The view the presenter files the widget under (never dereferenced).
    const View* key = nullptr;
    // The kind the widget was made for (WidgetSync::Kind).
    int kind = 0;

private:
    std::weak_ptr<View> view_;
};

// Plain views, image views, spinners, rows and cells: drawn here.
// The last picture a view drew, converted and scaled: a full-screen picture
// under an animation (and each picture of the screen) is scaled once, not on
// every frame. A bitmap's copy comes from the presenter's shared copies, so
// views that show the same bitmap at the same size hold one copy between
// them; it is drawn again only when the bitmap, its tint or its size
// changes. A picture drawn by code is the view's own and is drawn again when
// the view asks to be redrawn (`redraws`, the view's count of such
// requests), since what it draws may change.
class ScaledBitmapCache {
public:
    explicit ScaledBitmapCache(std::shared_ptr<ScaledBitmaps> shared = std::make_shared<ScaledBitmaps>());
    QImage picture(const Image& image, const std::optional<Color>& tint, Size size, std::uint64_t redraws = 0);

private:
    std::shared_ptr<ScaledBitmaps> shared_;
    Image source_;
    std::optional<Color> tint_;
    Size size_;
    std::uint64_t redraws_ = 0;
    // The bitmap's shared copy, or the drawn picture of this view alone.
    ScaledBitmaps::Picture bitmap_;
    QImage drawn_;
};

class MirrorView : public QWidget, public ViewLink {
    Q_OBJECT
public:
    // `bitmaps`: the copies of bitmaps that views share.
    MirrorView(QWidget* parent, const std::shared_ptr<ScaledBitmaps>& bitmaps);
    // Spinners turn while they animate.
    void setSpinning(bool spinning);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFocusRing(QPainter& p, View& view, Appearance appearance);

    QTimer ticker_;
    QElapsedTimer clock_;
    ScaledBitmapCache scaled_;
    ScaledBitmapCache layerContents_;
};

class MirrorButton : public QPushButton, public ViewLink {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

class MirrorCheckBox : public QCheckBox, public ViewLink {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

class MirrorRadioButton : public QRadioButton, public ViewLink {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
};

class MirrorLabel : public QLabel, public ViewLink {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

class MirrorLineEdit : public QLineEdit, public ViewLink {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// A password field. Not a QLineEdit: Qt's line edit keeps what is typed in
// a string nobody wipes and hands each typed character to accessibility
// events, even when it shows bullets. This widget holds no text at all: it
// draws the field's bullets (or its placeholder), and keys reach the field
// through the presenter like any other key.
class MirrorSecureField : public QWidget, public ViewLink {
    Q_OBJECT
public:
    explicit MirrorSecureField(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MirrorComboBox : public QComboBox, public ViewLink {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class MirrorProgressBar : public QProgressBar, public ViewLink {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
};

// Shows HTML, RTF and plain text. It never loads what a document refers to
// (images, style sheets) and never follows a link: links go to the view.
class MirrorTextBrowser : public QTextBrowser, public ViewLink {
    Q_OBJECT
public:
    explicit MirrorTextBrowser(QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;
    // The document last set, so an unchanged one is not set again.
    QString shownSource;
    // Sets the document without reporting it as the person's edit.
    void showDocument(const QString& source, bool html);
    // Whether the document changes now come from showDocument().
    bool showingDocument() const { return showing_; }

private:
    bool showing_ = false;
};

// The top-level widget of a window: its background, and the dimming of its
// content while a sheet is attached.
class MirrorWindow : public QWidget {
    Q_OBJECT
public:
    explicit MirrorWindow(std::shared_ptr<Window> window);
    std::shared_ptr<Window> window() const { return window_.lock(); }
    void setDimmed(bool dimmed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<Window> window_;
    QWidget* dim_ = nullptr;
};

}  // namespace platform::ui::qt

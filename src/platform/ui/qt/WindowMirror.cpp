#include "platform/ui/qt/WindowMirror.h"

#include "platform/ui/Layer.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/WidgetSync.h"
#include "platform/ui/qt/WindowShape.h"

#include <QPainter>

namespace platform::ui::qt {

namespace {

// A window that others hide whole is kept from painting (the presenter
// does that); its picture is drawn all the same when one is asked for, and
// it goes back to not painting after.
class PaintingAllowed {
public:
    explicit PaintingAllowed(QWidget& top) : top_(top), held_(!top.updatesEnabled()) {
        if (held_) top_.setUpdatesEnabled(true);
    }
    ~PaintingAllowed() {
        if (held_) top_.setUpdatesEnabled(false);
    }
    PaintingAllowed(const PaintingAllowed&) = delete;
    PaintingAllowed& operator=(const PaintingAllowed&) = delete;

private:
    QWidget& top_;
    bool held_;
};

}  // namespace

WindowMirror::WindowMirror(const std::shared_ptr<Window>& window, std::shared_ptr<ScaledBitmaps> bitmaps)
    : window_(window), bitmaps_(std::move(bitmaps)), top_(std::make_unique<MirrorWindow>(window)) {
    rebuild();
}

WindowMirror::~WindowMirror() {
    widgets_.clear();
    // A window may go while Qt delivers an event to one of its widgets (a
    // sheet's button ends the sheet): Qt deletes the widgets afterwards.
    top_->hide();
    top_.release()->deleteLater();
}

QWidget* WindowMirror::topLevel() const { return top_.get(); }

QWidget* WindowMirror::widgetFor(const View* view) const {
    auto it = widgets_.find(view);
    return it == widgets_.end() ? nullptr : it->second;
}

void WindowMirror::rebuild() {
    auto w = window();
    for (auto& [view, widget] : widgets_) {
        if (widget->parentWidget() == top_.get()) dropSubtree(widget);
    }
    widgets_.clear();
    content_ = w ? w->contentView() : nullptr;
    if (content_) ensureWidget(*content_, top_.get());
    syncWindow();
}

QWidget* WindowMirror::ensureWidget(View& view, QWidget* parent) {
    QWidget* widget = widgetFor(&view);
    if (widget) {
        auto* link = dynamic_cast<ViewLink*>(widget);
        if (link && link->kind != WidgetSync::kindOf(view)) {
            // The view became another kind of control: make it again.
            dropWidget(&view);
            widget = nullptr;
        }
    }
    if (!widget) {
        widget = WidgetSync::create(view, parent, bitmaps_);
        widgets_[&view] = widget;
    } else if (widget->parentWidget() != parent) {
        widget->setParent(parent);
    }
    for (const auto& sub : view.subviews()) ensureWidget(*sub, widget);
    // Stacking follows the order of the subviews, the last in front.
    for (const auto& sub : view.subviews())
        if (QWidget* child = widgetFor(sub.get())) child->raise();
    WidgetSync::sync(view, *widget);
    return widget;
}

void WindowMirror::syncStructure(View& view) {
    QWidget* widget = widgetFor(&view);
    if (!widget) return;
    // Widgets of views that are no longer subviews here go.
    const auto children = widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        auto* link = dynamic_cast<ViewLink*>(child);
        if (!link) continue;
        auto childView = link->linkedView();
        if (!childView || childView->superview() != &view) dropSubtree(child);
    }
    ensureWidget(view, widget->parentWidget());
}

void WindowMirror::syncView(View& view) {
    QWidget* widget = widgetFor(&view);
    if (!widget) return;
    auto* link = dynamic_cast<ViewLink*>(widget);
    if (link && link->kind != WidgetSync::kindOf(view)) {
        QWidget* parent = widget->parentWidget();
        ensureWidget(view, parent);
        return;
    }
    WidgetSync::sync(view, *widget);
}

void WindowMirror::syncWindow() {
    auto w = window();
    if (!w) return;
    if (w->contentView() != content_) {
        rebuild();
        return;
    }
    const QRect frame = toQRect(w->frame());
    if (top_->geometry() != frame) top_->setGeometry(frame);
    top_->setWindowOpacity(w->alpha());
    top_->setWindowTitle(toQString(w->title()));
    top_->setObjectName(toQString(w->accessibilityIdentifier()));
    top_->setAccessibleName(toQString(w->accessibilityLabel().empty() ? w->title() : w->accessibilityLabel()));
    top_->setDimmed(w->attachedSheet() != nullptr);
    syncShape(frame.size());
    if (content_) {
        if (QWidget* c = widgetFor(content_)) {
            c->setGeometry(QRect(QPoint(0, 0), frame.size()));
            WidgetSync::sync(*content_, *c);
        }
    }
    // Qt's focus is the toolkit's first responder, or nothing.
    QWidget* focus = nullptr;
    if (auto* fr = dynamic_cast<View*>(w->firstResponder())) focus = widgetFor(fr);
    QWidget* before = top_->focusWidget();
    if (focus && before != focus) focus->setFocus(Qt::OtherFocusReason);
    else if (!focus && before) before->clearFocus();
    // Superviews draw the focus ring of a list or group.
    for (QWidget* f : {before, focus})
        if (f && f->parentWidget()) f->parentWidget()->update();
    top_->update();
}

void WindowMirror::syncShape(QSize size) {
    // A clear window whose content is a rounded layer clipped to its bounds
    // shows only that rounded shape; without a compositor the window says so
    // with a mask, or its clear corners would show black.
    double radius = 0;
    auto w = window();
    if (w && content_ && content_->hasLayer() && w->backgroundColor().alpha == 0 && !w->backgroundColor().semantic &&
        WindowShape::plainXServer()) {
        const Layer& layer = content_->layer();
        if (layer.masksToBounds()) radius = layer.cornerRadius();
    }
    if (radius <= 0) {
        if (shape_) top_->clearMask();
        shape_.reset();
        return;
    }
    if (shape_ && shape_->first == size && shape_->second == radius) return;
    shape_ = std::make_pair(size, radius);
    top_->setMask(WindowShape::roundedOutline(size, radius));
}

void WindowMirror::forget(View* view) { dropWidget(view); }

void WindowMirror::dropWidget(View* view) {
    auto it = widgets_.find(view);
    if (it == widgets_.end()) return;
    dropSubtree(it->second);
}

void WindowMirror::dropSubtree(QWidget* widget) {
    // Forget every view of the subtree, then let Qt delete the widgets once
    // the event being handled (perhaps a click on one of them) is over.
    std::vector<QWidget*> stack{widget};
    while (!stack.empty()) {
        QWidget* w = stack.back();
        stack.pop_back();
        if (auto* link = dynamic_cast<ViewLink*>(w)) {
            if (auto it = widgets_.find(link->key); it != widgets_.end() && it->second == w) widgets_.erase(it);
            link->link(nullptr);
        }
        for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) stack.push_back(c);
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QImage WindowMirror::grab() {
    QImage image(top_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    PaintingAllowed allowed(*top_);
    top_->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void WindowMirror::render(QPainter& painter, const QPoint& offset, const QRegion& part) {
    // Qt puts the top left of the part drawn, not of the window, at the offset.
    const QPoint at = part.isEmpty() ? offset : offset + part.boundingRect().topLeft();
    PaintingAllowed allowed(*top_);
    top_->render(&painter, at, part, QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

}  // namespace platform::ui::qt

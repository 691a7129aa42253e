/*
 * Moves a document view behind a fixed frame by giving it a negative origin. layout sizes the
 * document and corrects the offset; wheel and scroll-to-rectangle requests work out a new offset
 * and go through scrollToPoint, which clamps it and moves the document at once. Clamping reads the
 * document's current frame, so the size must be set first.
 */
#include "platform/ui/controls/ScrollView.h"

#include "platform/ui/LayoutEngine.h"

#include <algorithm>

namespace platform::ui {

ScrollView::ScrollView()
    : View({}, AccessibilityRole::ScrollArea),
      contentOffset(this, Point{}, Effect::Layout),
      hasVerticalScroller(this, true),
      hasHorizontalScroller(this, false),
      drawsBackground(this, false),
      edgeShading(this, EdgeShading{}) {}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
    if (document_) document_->removeFromSuperview();
    document_ = std::move(view);
    if (document_) addSubview(document_);
    // A new document starts at its top left, whatever the old offset was.
    contentOffset.set({});
    setNeedsLayout();
}

Point ScrollView::clamped(Point p) const {
    if (!document_) return {};
    const Size doc = document_->frame().size;
    const Size own = frame().size;
    // A document 500 wide in a view 200 wide allows offsets 0 to 300. The inner max keeps the
    // upper bound at 0 when the document is smaller, as std::clamp needs ordered bounds.
    p.x = std::clamp(p.x, 0.0, std::max(0.0, doc.width - own.width));
    p.y = std::clamp(p.y, 0.0, std::max(0.0, doc.height - own.height));
    return p;
}

void ScrollView::layout() {
    if (!document_) return;
    const Size own = frame().size;
    const Rect current = document_->frame();
    double width = hasHorizontalScroller() ? std::max(own.width, document_->sizeThatFits({}).width) : own.width;
    const Size fit = document_->sizeThatFits({width, 0});
    // Fills at least the view's height; a document that reports no height keeps its current one.
    const double height = std::max(own.height, fit.height > 0 ? fit.height : current.height());
    // Clamp against the new size before placing the document.
    document_->frame.set(Rect(current.origin, {width, height}));
    const Point offset = clamped(contentOffset());
    // Setting the offset affects layout, so it is written only when clamping has changed it.
    if (!(offset == contentOffset())) contentOffset.set(offset);
    document_->frame.set(Rect(-offset.x, -offset.y, width, height));
}

void ScrollView::scrollToPoint(Point p) {
    contentOffset.set(clamped(p));
    if (document_) {
        const Rect f = document_->frame();
        document_->frame.set(Rect(-contentOffset().x, -contentOffset().y, f.width(), f.height()));
    }
}

Rect ScrollView::documentVisibleRect() const { return {contentOffset(), frame().size}; }

void ScrollView::scrollRectToVisible(const Rect& rect) {
    Point p = contentOffset();
    const Size own = frame().size;
    // With offset 100 and height 200, a rectangle from 250 to 350 ends past 300, so the offset
    // becomes 150. One that starts above the visible part is aligned by its top edge, even if it
    // is too tall to fit.
    if (rect.minY() < p.y) p.y = rect.minY();
    else if (rect.maxY() > p.y + own.height) p.y = rect.maxY() - own.height;
    if (rect.minX() < p.x) p.x = rect.minX();
    else if (rect.maxX() > p.x + own.width) p.x = rect.maxX() - own.width;
    scrollToPoint(p);
}

bool ScrollView::scrollWheel(const Event& event) {
    if (!document_) return false;
    // Positive deltas move toward the start of the document.
    scrollToPoint({contentOffset().x - event.deltaX, contentOffset().y - event.deltaY});
    return true;
}

}  // namespace platform::ui

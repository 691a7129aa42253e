#pragma once
// Shows part of a document view and scrolls it. The document is as wide as
// the scroll view (without a horizontal scroller) and as tall as it needs at
// that width. Coordinates run downward, so the start of the document is
// offset (0, 0).

#include "platform/ui/View.h"

namespace platform::ui {

struct EdgeShading {
    bool top = false;
    bool left = false;
    bool bottom = false;
    bool right = false;
    // Shading shows only where there is more to scroll to.
    bool dynamic = false;
    friend bool operator==(const EdgeShading&, const EdgeShading&) = default;
};

class ScrollView : public View {
public:
    ScrollView();

    Property<Point> contentOffset;
    Property<bool> hasVerticalScroller;
    Property<bool> hasHorizontalScroller;
    Property<bool> drawsBackground;
    Property<EdgeShading> edgeShading;

    void setDocumentView(std::shared_ptr<View> view);
    View* documentView() const { return document_.get(); }
    void scrollToPoint(Point p);
    // The part of the document that shows, in the document's coordinates.
    Rect documentVisibleRect() const;
    // Scrolls as little as needed to show `rect` (document coordinates).
    void scrollRectToVisible(const Rect& rect);

    void layout() override;
    bool scrollWheel(const Event& event) override;
    std::string kindName() const override { return "ScrollView"; }

private:
    Point clamped(Point p) const;
    std::shared_ptr<View> document_;
};

}  // namespace platform::ui

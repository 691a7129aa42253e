#pragma once
// Resolves the layout rules of a view and its subviews into frames.
//
// The rules it understands relate a subview to its superview or to a
// sibling, or fix a size: pinned edges, centring, fixed sizes (equalities),
// and minimum or maximum sizes and edges (inequalities). For each subview
// and axis it gathers facts (an edge, the centre or the size) from the
// equalities, in order of priority and activation, taking values from the
// superview and from siblings already placed; two facts place an axis. An
// axis with one fact takes the view's fitting size (text wraps to the width
// it was given); an axis no rule touches keeps the frame the view has.
// Inequalities are then enforced by moving or stretching. Surplus rules are
// ignored rather than reported. Leading and trailing are left and right.
//
// A view's fitting size comes from the same rules with the view's own
// height (and, without a proposed width, its width) unknown: subviews pinned
// to its bottom edge give it the height they need.

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

class LayoutEngine {
public:
    // Lays out the view's subviews, then theirs, down the tree.
    static void layoutTree(View& root);
    static void layoutSubviews(View& container);
    static Size fittingSize(const View& view, Size proposal);
};

}  // namespace platform::ui

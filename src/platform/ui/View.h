#pragma once
// A rectangle of a window's content: the retained tree of the in-memory
// toolkit. A view has a frame in its superview's coordinates, hidden, alpha,
// an appearance of its own or its ancestors', subviews (which it owns),
// layout rules, a layer, and an accessibility identity (identifier, label,
// role). Every property is observable and main-thread only; a change tells
// the window, which lays out again and lets the presenter redraw.
//
// Views are shared objects: make them with std::make_shared and keep them in
// a superview, a controller or a std::shared_ptr of your own.

#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/Property.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Signal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Layer;
class Window;

// A size component a view does not have on its own.
inline constexpr double kNoIntrinsicMetric = -1.0;

class View : public Responder, public PropertyOwner {
public:
    explicit View(Rect frame = {}, AccessibilityRole role = AccessibilityRole::Group);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Property<Rect> frame;
    Property<bool> hidden;
    Property<double> alpha;
    // The view's own appearance; nothing follows the superview (or window).
    Property<std::optional<Appearance>> appearance;
    // Switched off, no control in this subtree takes input (a container
    // disables its controls together this way).
    Property<bool> interactionEnabled;
    Property<int> tag;
    Property<std::string> identifier;
    Property<std::string> accessibilityIdentifier;
    Property<std::string> accessibilityLabel;
    Property<std::string> accessibilityHelp;
    Property<AccessibilityRole> accessibilityRole;
    // Whether assistive technologies see the view; nothing is the class's
    // default (see isAccessibilityElement()).
    Property<std::optional<bool>> accessibilityElement;

    // Tree.
    View* superview() const { return superview_; }
    Window* window() const { return window_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    enum class Place { Above, Below };
    // Above or below `relativeTo` (a subview), or above or below all.
    void addSubview(std::shared_ptr<View> view, Place place, const View* relativeTo = nullptr);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void removeFromSuperview();
    void removeAllSubviews();
    bool isDescendantOf(const View& ancestor) const;
    std::shared_ptr<View> sharedView();

    // State through the ancestors.
    bool isHiddenOrHasHiddenAncestor() const;
    bool isInteractionEnabledInTree() const;
    Appearance effectiveAppearance() const;

    // Coordinates.
    Rect bounds() const { return {{0, 0}, frame().size}; }
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Rect frameInWindow() const;

    // Layout rules and sizes.
    LayoutAnchor leadingAnchor() { return anchor(LayoutAttribute::Leading); }
    LayoutAnchor trailingAnchor() { return anchor(LayoutAttribute::Trailing); }
    LayoutAnchor leftAnchor() { return anchor(LayoutAttribute::Left); }
    LayoutAnchor rightAnchor() { return anchor(LayoutAttribute::Right); }
    LayoutAnchor topAnchor() { return anchor(LayoutAttribute::Top); }
    LayoutAnchor bottomAnchor() { return anchor(LayoutAttribute::Bottom); }
    LayoutAnchor widthAnchor() { return anchor(LayoutAttribute::Width); }
    LayoutAnchor heightAnchor() { return anchor(LayoutAttribute::Height); }
    LayoutAnchor centerXAnchor() { return anchor(LayoutAttribute::CenterX); }
    LayoutAnchor centerYAnchor() { return anchor(LayoutAttribute::CenterY); }
    // The active rules whose first item is this view.
    const ConstraintList& constraints() const { return constraints_; }

    // The size the content needs on its own (kNoIntrinsicMetric where none).
    virtual Size intrinsicContentSize() const;
    // The size the view needs within a proposed width (0: unbounded): the
    // intrinsic size, wrapped text at that width, or what the subviews
    // pinned to the edges need.
    virtual Size sizeThatFits(Size proposal) const;
    Size fittingSize() const { return sizeThatFits({}); }
    void invalidateIntrinsicContentSize();
    void setNeedsLayout();
    // Resolves the frames of this subtree now (the window's display cycle
    // does it for windows; detached views lay out only when asked).
    void layoutSubtreeIfNeeded();
    // Places the subviews; the default resolves the layout rules.
    virtual void layout();

    // Drawing.
    void setNeedsDisplay();
    std::uint64_t displayRequests() const { return displayRequests_; }
    // The layer, made on first use; a view can host another owner's layer.
    Layer& layer();
    bool hasLayer() const { return static_cast<bool>(layer_); }
    std::shared_ptr<Layer> sharedLayer();
    void setLayer(std::shared_ptr<Layer> layer);
    // The alpha on screen: within a running fade, the current value.
    double presentationAlpha() const;
    void beginAlphaTransition(double from, double to, Duration duration);

    // Events.
    virtual View* hitTest(Point pointInSuperview);
    virtual bool mouseDown(const Event&) { return false; }
    virtual bool mouseUp(const Event&) { return false; }
    virtual bool scrollWheel(const Event&) { return false; }
    virtual bool swipe(const Event&) { return false; }
    // A key equivalent (Return, Escape, a shortcut) offered to the subtree.
    virtual bool performKeyEquivalent(const Event& event);

    // Accessibility and what is shown.
    virtual bool isAccessibilityElement() const;
    // The name a screen reader reads: the label, else what the view shows.
    virtual std::string accessibilityName() const;
    virtual std::string accessibilityValue() const { return {}; }
    virtual bool accessibilityPerformPress() { return false; }
    // The label beside this view that names it (a text field's caption);
    // held weakly. Its text is the name when the view has no label of its own.
    void setAccessibilityTitleElement(const std::shared_ptr<View>& title) { titleElement_ = title; }
    View* accessibilityTitleElement() const { return titleElement_.lock().get(); }
    // The text of the title element, empty when there is none.
    std::string accessibilityTitle() const;
    // The names of the accessibility elements inside, in order, joined by
    // ", " (what a row or a cell reads as).
    std::string accessibilityNameOfContents() const;

    // Keyboard navigation. Tab goes from this view to `nextKeyView` when a
    // pane set one (held weakly) and it can take the focus; otherwise the
    // window's reading order decides.
    void setNextKeyView(const std::shared_ptr<View>& next) { nextKeyView_ = next; }
    View* nextKeyView() const { return nextKeyView_.lock().get(); }
    // Tab can stop here now: the view takes the focus and is shown.
    bool canBecomeKeyView() const;
    // The text the view shows a person (empty for views without text).
    virtual std::string displayedText() const { return {}; }
    // The class's name in descriptions and tree dumps.
    virtual std::string kindName() const { return "View"; }
    // One line for logs and failure messages; never holds secret text.
    virtual std::string description() const;

    // Changes of the effective appearance, also those inherited.
    Signal<> effectiveAppearanceChanged;
    // Counts every change of the view (its own properties and its layer).
    std::uint64_t revision() const { return revision_; }

    void propertyDidChange(Effect effect) override;

protected:
    Responder* naturalNextResponder() const override;
    virtual void didMoveToWindow() {}
    virtual void didChangeEffectiveAppearance() {}
    // Tells the window and the presenter that the view's look changed,
    // for subclasses whose state is not a Property.
    void noteChange(Effect effect = Effect::Display) { propertyDidChange(effect); }

private:
    friend class Window;
    friend class LayoutConstraint;
    LayoutAnchor anchor(LayoutAttribute a) { return LayoutAnchor(weak_from_this_view(), a); }
    std::weak_ptr<View> weak_from_this_view();
    void attach(std::shared_ptr<View> view, std::size_t index);
    void setWindow(Window* window);
    void notifyAppearanceChanged();
    void noteInteractionChangedBelow();
    void subviewsDidChange();
    void installConstraint(const std::shared_ptr<LayoutConstraint>& c);
    void uninstallConstraint(const LayoutConstraint* c);

    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ConstraintList constraints_;
    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> titleElement_;
    std::weak_ptr<View> nextKeyView_;
    Subscription layerChanges_;
    Subscription ownAppearance_;
    Subscription ownInteraction_;
    std::uint64_t displayRequests_ = 0;
    std::uint64_t revision_ = 0;
    bool needsLayout_ = true;
    struct AlphaTransition {
        double from;
        double to;
        TimePoint begin;
        Duration duration;
    };
    std::optional<AlphaTransition> alphaTransition_;
};

}  // namespace platform::ui

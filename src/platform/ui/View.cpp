/*
 * Keeps the in-memory view tree and what hangs on it: layout requests, layers, hit testing and
 * accessibility names. A parent owns its subviews through shared pointers, while superview_ and
 * window_ are plain back pointers that attach(), removeFromSuperview() and the destructor keep in
 * step. A property change arrives in propertyDidChange(), which raises revision_ and tells the
 * window; without a window it is only counted. Hiding, interaction and appearance are worked out
 * by walking up the ancestors, so a change of appearance or interaction is announced by walking
 * down.
 */
#include "platform/ui/View.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/TreeObserver.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::ui {

View::View(Rect frameRect, AccessibilityRole role)
    : frame(this, frameRect, Effect::Layout),
      hidden(this, false, Effect::Layout),
      alpha(this, 1.0),
      appearance(this, std::nullopt),
      interactionEnabled(this, true),
      tag(this, 0),
      identifier(this, {}),
      accessibilityIdentifier(this, {}),
      accessibilityLabel(this, {}),
      accessibilityHelp(this, {}),
      accessibilityRole(this, role),
      accessibilityElement(this, std::nullopt) {
    // Both handlers run after the new value is stored, so the walks they start read the new state.
    // The subscriptions are kept in the view, whose pointer the handlers hold.
    ownAppearance_ = appearance.observe([this](const std::optional<Appearance>&) { notifyAppearanceChanged(); });
    ownInteraction_ = interactionEnabled.observe([this](bool) { noteInteractionChangedBelow(); });
}

View::~View() {
    // Subviews may outlive this view through other owners, so their back pointers are cleared.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        sub->setWindow(nullptr);
    }
    if (auto* app = Application::current(); app && app->treeObserver()) app->treeObserver()->viewDestroyed(this);
}

std::weak_ptr<View> View::weak_from_this_view() {
    auto self = weak_from_this().lock();
    return std::static_pointer_cast<View>(self);
}

std::shared_ptr<View> View::sharedView() { return std::static_pointer_cast<View>(weak_from_this().lock()); }

void View::propertyDidChange(Effect effect) {
    ++revision_;
    if (window_) window_->viewDidChange(*this, effect);
}

// --- tree -------------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::addSubview(std::shared_ptr<View> view, Place place, const View* relativeTo) {
    if (!view) return;
    std::size_t index = place == Place::Above ? subviews_.size() : 0;
    if (relativeTo) {
        // A sibling that is not found leaves the default: the front for Above, the back otherwise.
        auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == relativeTo; });
        if (it != subviews_.end()) {
            index = static_cast<std::size_t>(it - subviews_.begin()) + (place == Place::Above ? 1 : 0);
        }
    }
    attach(std::move(view), index);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

// Every way of adding a subview ends here. Null, the view itself and its own ancestors are
// ignored, since a cycle would make the walks up the tree endless.
void View::attach(std::shared_ptr<View> view, std::size_t index) {
    platform::assertMainThread("ui::View::addSubview");
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const auto current = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The erase has shifted later places down by one: in A, B, C, moving A above C asks for 3,
        // which becomes 2 and gives B, C, A.
        if (index > current) --index;
    } else {
        view->removeFromSuperview();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    // A view from elsewhere is detached by now and has heard of any change that brought, so only
    // the step from detached to attached is compared.
    const Appearance before = view->effectiveAppearance();
    view->superview_ = this;
    view->setWindow(window_);
    if (view->effectiveAppearance() != before) view->notifyAppearanceChanged();
    subviewsDidChange();
}

void View::removeFromSuperview() {
    platform::assertMainThread("ui::View::removeFromSuperview");
    if (!superview_) return;
    // The parent's list may hold the last reference; this one keeps the view alive until the
    // method returns.
    auto keep = sharedView();
    View* parent = superview_;
    const Appearance before = effectiveAppearance();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& s) { return s.get() == this; }),
                   siblings.end());
    superview_ = nullptr;
    setWindow(nullptr);
    parent->subviewsDidChange();
    if (effectiveAppearance() != before) notifyAppearanceChanged();
}

void View::removeAllSubviews() {
    // Each removal erases from subviews_, so the loop runs over a copy.
    auto copy = subviews_;
    for (auto& s : copy) s->removeFromSuperview();
}

bool View::isDescendantOf(const View& ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == &ancestor) return true;
    return false;
}

void View::subviewsDidChange() {
    ++revision_;
    if (window_) window_->subviewsDidChange(*this);
}

// The subviews' didMoveToWindow() runs before their parent's. Moving a view between parents of one
// window passes through null, so the hook runs twice; reordering within a parent does not run it.
void View::setWindow(Window* window) {
    if (window_ == window) return;
    window_ = window;
    for (auto& sub : subviews_) sub->setWindow(window);
    didMoveToWindow();
}

// The chain climbs the superviews and reaches the window only from its content view; a detached
// root ends it.
Responder* View::naturalNextResponder() const {
    if (superview_) return superview_;
    if (window_ && window_->contentView() == this) return window_;
    return nullptr;
}

// --- state through ancestors ------------------------------------------------

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden()) return true;
    return false;
}

bool View::isInteractionEnabledInTree() const {
    for (const View* v = this; v; v = v->superview_)
        if (!v->interactionEnabled()) return false;
    return true;
}

Appearance View::effectiveAppearance() const {
    // The nearest appearance set on the view or an ancestor wins, then the window's, then the
    // application's.
    for (const View* v = this; v; v = v->superview_)
        if (auto a = v->appearance()) return *a;
    if (window_) return window_->effectiveAppearance();
    if (auto* app = Application::current()) return app->appearance();
    return Appearance::Light;
}

void View::notifyAppearanceChanged() {
    didChangeEffectiveAppearance();
    effectiveAppearanceChanged.emit();
    noteChange();
    // A subview with an appearance of its own shields its whole subtree, so the walk stops there.
    for (auto& sub : subviews_)
        if (!sub->appearance()) sub->notifyAppearanceChanged();
}

// Whether a control takes input depends on its ancestors too: each one below
// is shown again as enabled or not.
void View::noteInteractionChangedBelow() {
    for (auto& sub : subviews_) {
        sub->noteChange();
        sub->noteInteractionChangedBelow();
    }
}

// --- coordinates -------------------------------------------------------------

Point View::convertToWindow(Point p) const {
    // Each frame origin is in its superview's space: point (1, 1) in a view at (10, 20) whose
    // superview is at (5, 5) becomes (16, 26).
    for (const View* v = this; v; v = v->superview_) {
        const auto o = v->frame().origin;
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    const Point origin = convertToWindow({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Rect View::frameInWindow() const {
    const Point origin = convertToWindow({0, 0});
    return {origin, frame().size};
}

// --- layout ----------------------------------------------------------------------

Size View::intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }

Size View::sizeThatFits(Size proposal) const { return LayoutEngine::fittingSize(*this, proposal); }

void View::invalidateIntrinsicContentSize() { setNeedsLayout(); }

void View::setNeedsLayout() {
    if (window_) window_->setNeedsLayout();
}

void View::layoutSubtreeIfNeeded() {
    platform::assertMainThread("ui::View::layoutSubtreeIfNeeded");
    // A detached tree has no window to record that layout is due, so it is laid out on each call.
    if (window_) {
        window_->layoutIfNeeded();
        return;
    }
    LayoutEngine::layoutTree(*this);
}

void View::layout() { LayoutEngine::layoutSubviews(*this); }

void View::installConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    if (std::find(constraints_.begin(), constraints_.end(), c) == constraints_.end()) constraints_.push_back(c);
    setNeedsLayout();
}

void View::uninstallConstraint(const LayoutConstraint* c) {
    std::erase_if(constraints_, [c](const auto& p) { return p.get() == c; });
    setNeedsLayout();
}

// --- drawing -------------------------------------------------------------------

void View::setNeedsDisplay() {
    ++displayRequests_;
    noteChange();
}

Layer& View::layer() { return *sharedLayer(); }

std::shared_ptr<Layer> View::sharedLayer() {
    if (!layer_) setLayer(std::make_shared<Layer>());
    return layer_;
}

void View::setLayer(std::shared_ptr<Layer> layer) {
    platform::assertMainThread("ui::View::setLayer");
    layer_ = std::move(layer);
    // Assigning the new subscription cancels the one to the former layer, so changes there no
    // longer reach this view.
    layerChanges_ = layer_ ? layer_->changed.connect([this] { noteChange(); }) : Subscription();
    noteChange();
}

// Interpolates linearly between the ends: from 1 to 0 over 200 ms, 50 ms in, gives 0.75. Once the
// time is up the stored alpha() counts, even before the timer has cleared the transition.
double View::presentationAlpha() const {
    if (!alphaTransition_) return alpha();
    const auto& t = *alphaTransition_;
    const auto now = Clock::current().now();
    if (t.duration.count() <= 0 || now - t.begin >= t.duration) return alpha();
    const double progress = std::chrono::duration<double>(now - t.begin).count() /
                            std::chrono::duration<double>(t.duration).count();
    return t.from + (t.to - t.from) * std::clamp(progress, 0.0, 1.0);
}

void View::beginAlphaTransition(double from, double to, Duration duration) {
    alphaTransition_ = AlphaTransition{from, to, Clock::current().now(), duration};
    noteChange();
    std::weak_ptr<View> weak = weak_from_this_view();
    // The start time tells transitions apart, so the timer of a replaced one does not end its
    // successor.
    const auto begin = alphaTransition_->begin;
    DispatchQueue::main()->asyncAfter(duration, [weak, begin] {
        auto self = weak.lock();
        if (!self || !self->alphaTransition_ || self->alphaTransition_->begin != begin) return;
        self->alphaTransition_.reset();
        self->noteChange();
    });
}

// --- events ------------------------------------------------------------------------

View* View::hitTest(Point p) {
    // The point is in the superview's space. Subviews are tried last to first, so the front one
    // wins, and parts of them outside this frame are not hit.
    if (hidden() || alpha() <= 0.0) return nullptr;
    const Rect f = frame();
    if (!f.contains(p)) return nullptr;
    const Point local{p.x - f.origin.x, p.y - f.origin.y};
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

bool View::performKeyEquivalent(const Event& event) {
    // The copy keeps the subviews alive and the loop valid when a handler changes the tree.
    auto copy = subviews_;
    for (auto& sub : copy)
        if (!sub->hidden() && sub->performKeyEquivalent(event)) return true;
    return false;
}

// --- accessibility --------------------------------------------------------------

bool View::isAccessibilityElement() const {
    if (auto e = accessibilityElement()) return *e;
    return accessibilityRole() != AccessibilityRole::Group || !accessibilityLabel().empty();
}

std::string View::accessibilityName() const {
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    if (auto title = accessibilityTitle(); !title.empty()) return title;
    return displayedText();
}

std::string View::accessibilityTitle() const {
    auto title = titleElement_.lock();
    return title ? title->displayedText() : std::string();
}

// An element gives its own name and its contents are not visited; other views are searched
// through. Visible elements named OK and Cancel give "OK, Cancel".
std::string View::accessibilityNameOfContents() const {
    std::string out;
    for (const auto& sub : subviews_) {
        if (sub->hidden()) continue;
        std::string name = sub->isAccessibilityElement() ? sub->accessibilityName() : sub->accessibilityNameOfContents();
        if (name.empty()) continue;
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

bool View::canBecomeKeyView() const {
    // Hiding and interaction depend on the ancestors too, while alpha is checked on this view
    // alone.
    return window_ && acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor() && isInteractionEnabledInTree() &&
           alpha() > 0;
}

std::string View::description() const {
    std::string out = "<" + kindName();
    if (auto id = accessibilityIdentifier(); !id.empty()) out += fmt::format(" id='{}'", id);
    if (auto name = accessibilityName(); !name.empty()) out += fmt::format(" name='{}'", name);
    out += " frame=" + toString(frame());
    if (hidden()) out += " hidden";
    return out + ">";
}

}  // namespace platform::ui

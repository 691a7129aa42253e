/*
 * Draws the tour's paging dots and turns clicks and screen-reader steps into page changes. Clicks,
 * increments and decrements meet in userSelectPage, which checks the index, moves the current page
 * and then calls the handler. setCurrentPage moves the page without the handler, so the owner can
 * follow the tour without hearing its own change back. A new page count rebuilds the row and its
 * natural width, while a new current page only recolours the dots.
 */
#include "legal/newfeatures/NewFeaturesPageControl.h"

#include "app/panes/HXLogManager.h"
#include "legal/license/LegalStrings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <fmt/format.h>

namespace ui = platform::ui;

namespace {

const ui::Color& selectedColour() {
    static const ui::Color colour = ui::Color::white();
    return colour;
}

const ui::Color& unselectedColour() {
    static const ui::Color colour = ui::Color::white().withAlpha(0.4);
    return colour;
}

// Fills each "%@" of `format` with the next argument, in order.
std::string fillFormat(std::string format, const std::vector<std::string>& arguments) {
    std::size_t at = 0;
    for (const auto& argument : arguments) {
        // Surplus arguments are dropped, and surplus placeholders stay in the text.
        at = format.find("%@", at);
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        // Steps past the inserted text, so a "%@" inside an argument is not filled in turn.
        at += argument.size();
    }
    return format;
}

}  // namespace

NewFeaturesPageControl::NewFeaturesPageControl(ui::Rect frame)
    : ui::View(frame), contentView_(std::make_shared<ui::StackView>(ui::Orientation::Horizontal)) {
    accessibilityIdentifier.set(kIdentifier);
    addSubview(contentView_);
    contentView_->orientation.set(ui::Orientation::Horizontal);
    contentView_->spacing.set(kDotSpacing);
    // Five points either side of the dots: the width and the click
    // arithmetic count them.
    contentView_->edgeInsets.set({0, 5, 0, 5});
}

// Takes the number as it is: a page outside the row leaves all dots dimmed. The range check is in
// userSelectPage.
void NewFeaturesPageControl::setCurrentPage(long page) {
    if (page == currentPage_) return;
    currentPage_ = page;
    recolourDots();
    // The value a screen reader reads changed.
    noteChange();
}

void NewFeaturesPageControl::setNumberOfPages(long pages) {
    // A negative count becomes zero, which keeps the loops and the width arithmetic on a real
    // number of dots.
    pages = std::max(0L, pages);
    if (pages == numberOfPages_) return;
    numberOfPages_ = pages;
    if (numberOfVisiblePages_ != pages) {
        numberOfVisiblePages_ = pages;
        rebuildDots();
        invalidateIntrinsicContentSize();
    }
    setNeedsLayout();
}

void NewFeaturesPageControl::rebuildDots() {
    std::vector<std::shared_ptr<ui::View>> dots;
    for (long i = 0; i < numberOfPages_; ++i) {
        // Dots already there are used again, so going from 3 pages to 5 makes two new views, and
        // going back to 3 drops the last two.
        if (static_cast<std::size_t>(i) < pagingDots_.size()) {
            dots.push_back(pagingDots_[static_cast<std::size_t>(i)]);
            continue;
        }
        auto dot = std::make_shared<ui::View>();
        ui::LayoutConstraint::activate({dot->widthAnchor().equalTo(kDotSize), dot->heightAnchor().equalTo(kDotSize)});
        dot->layer().masksToBounds.set(true);
        // Half of the 8-point side, 4, rounds the square into a circle.
        dot->layer().cornerRadius.set(kDotSize / 2);
        // The control speaks for the whole row as one element, so single dots stay hidden from a
        // screen reader.
        dot->accessibilityElement.set(false);
        dots.push_back(std::move(dot));
    }
    setPagingDots(std::move(dots));
}

void NewFeaturesPageControl::setPagingDots(std::vector<std::shared_ptr<ui::View>> dots) {
    // Reused dots leave the row as well, so that adding them again below puts the whole row in
    // index order.
    for (auto& dot : pagingDots_) dot->removeFromSuperview();
    pagingDots_ = std::move(dots);
    for (auto& dot : pagingDots_) contentView_->addArrangedSubview(dot);
    recolourDots();
}

void NewFeaturesPageControl::recolourDots() {
    for (std::size_t i = 0; i < pagingDots_.size(); ++i)
        pagingDots_[i]->layer().backgroundColor.set(static_cast<long>(i) == currentPage_ ? selectedColour()
                                                                                          : unselectedColour());
}

void NewFeaturesPageControl::userSelectPage(long index) {
    if (index < 0 || index >= numberOfPages_) {
        HXLogFault(fmt::format("PageControll:: Invalid page index {}, numberOfPages = {}", index, numberOfPages_));
        return;
    }
    // Tells the handler, which gets the control, that this change came from the person. It holds
    // only for the length of the call.
    interactionState_ = InteractiveState::Discrete;
    // Set before the handler runs, so the handler reads the new page. Choosing the current page
    // again still calls the handler; handleClick filters that case out.
    setCurrentPage(index);
    if (pageDidChangeHandler_) pageDidChangeHandler_(*this);
    interactionState_ = InteractiveState::None;
}

// Each dot also answers for 4 points of the gap on either side. With x = 30, (30 - 5 + 4) / 16 is
// 1.8, hence index 1, whose dot spans 21 to 29.
void NewFeaturesPageControl::handleClick(double x) {
    // Truncation toward zero, as the dots' pitch is 16 points from a 5-point inset.
    long index = static_cast<long>((x - 5 + 4) / 16);
    auto* app = ui::Application::current();
    // In a right-to-left layout the first page is at the right: of 5 pages, index 1 becomes 3.
    if (app && app->layoutDirection() == ui::LayoutDirection::RightToLeft) index = (numberOfVisiblePages_ - 1) - index;
    // Clamped after mirroring, so a click beyond either end picks the nearest page. With no pages
    // this gives 0.
    index = std::max(0L, std::min(numberOfPages_ - 1, index));
    // Without pages there is nothing to select, not even the current page:
    // the click goes to the selection, which refuses it with its fault line.
    if (index != currentPage_ || numberOfPages_ == 0) userSelectPage(index);
}

bool NewFeaturesPageControl::mouseDown(const ui::Event& event) {
    // The event's location is in window coordinates, while handleClick counts from the control's
    // own left edge.
    handleClick(convertFromWindow(event.location).x);
    return true;
}

void NewFeaturesPageControl::layout() {
    // The row fills the control, edge to edge.
    contentView_->frame.set(bounds());
    ui::View::layout();
}

ui::Size NewFeaturesPageControl::intrinsicContentSize() const {
    const double n = static_cast<double>(numberOfVisiblePages_);
    // Five dots need 8 * 5 + 8 * 4 + 10 = 82 points; the 10 is the two side insets. The height is
    // whatever the frame has.
    return {kDotSize * n + kDotSpacing * (n - 1) + 10, frame().size.height};
}

std::string NewFeaturesPageControl::accessibilityName() const {
    return LegalStrings::localized("NEW_FEATURES_PAGE_CONTROL_AX_LABEL");
}

std::string NewFeaturesPageControl::accessibilityValue() const {
    // Pages are spoken from one: page index 0 of 5 fills in 1 and 5, in that order.
    return fillFormat(LegalStrings::localized("NEW_FEATURES_PAGE_CONTROL_AX_VALUE"),
                      {std::to_string(currentPage_ + 1), std::to_string(numberOfPages_)});
}

bool NewFeaturesPageControl::accessibilityPerformIncrement() {
    // Stepping stops at the last page and does not wrap; false tells the caller that nothing
    // moved.
    if (currentPage_ + 1 >= numberOfPages_) return false;
    userSelectPage(currentPage_ + 1);
    return true;
}

bool NewFeaturesPageControl::accessibilityPerformDecrement() {
    if (currentPage_ - 1 < 0) return false;
    userSelectPage(currentPage_ - 1);
    return true;
}

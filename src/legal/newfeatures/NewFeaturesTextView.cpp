/*
 * Shows one of two page kinds in the same area: a title with a body stacked under it, or a single
 * centred description. All three labels exist from construction on, and a page change only swaps
 * their strings and opacity. The public show calls both go through one transition, which fades
 * everything out, sets the strings while nothing is visible, asks for a new size and layout, and
 * fades the wanted labels in. Layout and the reported height measure the labels by the same
 * wrapping width once the view has one.
 */
#include "legal/newfeatures/NewFeaturesTextView.h"

#include "platform/dispatch/Seconds.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <chrono>

namespace ui = platform::ui;

namespace {

constexpr double kTitle2Size = 22;
constexpr double kTitle3Size = 20;
// The system's standard spacing between a view's content and its edge.
constexpr double kSystemSpacing = 8;

}  // namespace

// The view starts as a cover, so the description begins empty and is kept from screen readers
// until a transition to a feature page turns it on.
NewFeaturesTextView::NewFeaturesTextView(const std::string& title, const std::string& coverBody)
    : titleField_(ui::TextField::wrappingLabel(title)),
      coverBodyField_(ui::TextField::wrappingLabel(coverBody)),
      featureDescriptionField_(ui::TextField::wrappingLabel("")) {
    addField(titleField_);
    addField(coverBodyField_);
    addField(featureDescriptionField_);
    titleField_->accessibilityIdentifier.set(kTitleIdentifier);
    coverBodyField_->accessibilityIdentifier.set(kCoverBodyIdentifier);
    featureDescriptionField_->accessibilityIdentifier.set(kDescriptionIdentifier);

    titleField_->textColor.set(ui::Color::white());
    titleField_->font.set(ui::Font::bold(kTitle2Size));
    coverBodyField_->textColor.set(ui::Color::system(ui::SystemColor::SecondaryLabel));
    coverBodyField_->font.set(ui::Font::system(kTitle2Size));
    featureDescriptionField_->textColor.set(ui::Color::system(ui::SystemColor::SecondaryLabel));
    featureDescriptionField_->font.set(ui::Font::system(kTitle3Size));
    featureDescriptionField_->alignment.set(ui::TextAlignment::Center);
    featureDescriptionField_->accessibilityElement.set(false);

}

void NewFeaturesTextView::addField(const std::shared_ptr<ui::TextField>& label) { addSubview(label); }

// Sets the wrapping width before measuring, so that the label breaks its lines at the same width
// that the returned height was worked out for.
double NewFeaturesTextView::heightOf(ui::TextField& label, double width) {
    label.preferredMaxLayoutWidth.set(width);
    return label.sizeThatFits({width, 0}).height;
}

void NewFeaturesTextView::layout() {
    // The labels span the full width; the title and the description begin at
    // the top, the body hangs under the title.
    const double width = bounds().width();
    // The title's height is also the body's top edge. With a title 26 high, the body's frame
    // starts at y 26, while the description still starts at 0 because it takes the cover's place.
    const double title = heightOf(*titleField_, width);
    titleField_->frame.set({0, 0, width, title});
    coverBodyField_->frame.set({0, title, width, heightOf(*coverBodyField_, width)});
    featureDescriptionField_->frame.set({0, 0, width, heightOf(*featureDescriptionField_, width)});
}

ui::Size NewFeaturesTextView::intrinsicContentSize() const {
    // Before the first layout the frame has no width, and measuring against 0 would give no useful
    // height, so the preferred width stands in.
    const double width = frame().size.width > 0 ? frame().size.width : kPreferredWidth;
    const double cover = titleField_->sizeThatFits({width, 0}).height + coverBodyField_->sizeThatFits({width, 0}).height;
    const double description = featureDescriptionField_->sizeThatFits({width, 0}).height;
    // The cover and the description share the same space, so the taller one counts, not their sum.
    // A title of 26, a body of 54 and a description of 48 give max(80, 48) + 8 = 88. The width is
    // left to the constraints.
    return {ui::kNoIntrinsicMetric, std::max(cover, description) + kSystemSpacing};
}

void NewFeaturesTextView::fadeOutAll(double duration, std::function<void()> done) {
    ui::AnimationGroup::run(
        platform::durationFromSeconds(duration),
        [this](ui::AnimationGroup& group) {
            group.fade(*titleField_, 0);
            group.fade(*coverBodyField_, 0);
            group.fade(*featureDescriptionField_, 0);
        },
        std::move(done));
}

void NewFeaturesTextView::showCover(const std::string& title, const std::string& body, double duration) {
    transition(duration, title, body, "", true);
}

void NewFeaturesTextView::showFeatureDescription(const std::string& description, double duration) {
    transition(duration, "", "", description, false);
}

// Needs the view to be owned by a shared_ptr, so it can't be called from the constructor. A
// duration of 0.5 gives 0.25 seconds of fading out and 0.25 of fading in.
void NewFeaturesTextView::transition(double duration, std::string title, std::string body, std::string description,
                                     bool cover) {
    std::weak_ptr<NewFeaturesTextView> weak = std::static_pointer_cast<NewFeaturesTextView>(shared_from_this());
    fadeOutAll(duration * 0.5, [weak, duration, title = std::move(title), body = std::move(body),
                                description = std::move(description), cover] {
        // The fade's end may come after the view is gone; the weak pointer lets it stop there
        // without keeping the view alive.
        auto self = weak.lock();
        if (!self) return;
        // The unused kind's strings arrive empty, so its labels stop adding text to the measured
        // height. The strings have to be set before the size is invalidated, or the old text would
        // be measured again.
        self->titleField_->stringValue.set(title);
        self->coverBodyField_->stringValue.set(body);
        self->featureDescriptionField_->stringValue.set(description);
        self->invalidateIntrinsicContentSize();
        self->setNeedsLayout();
        self->titleField_->accessibilityElement.set(cover);
        self->coverBodyField_->accessibilityElement.set(cover);
        self->featureDescriptionField_->accessibilityElement.set(!cover);
        ui::AnimationGroup::run(platform::durationFromSeconds(duration * 0.5), [self, cover](ui::AnimationGroup& group) {
            if (cover) {
                group.fade(*self->titleField_, 1);
                group.fade(*self->coverBodyField_, 1);
            } else {
                group.fade(*self->featureDescriptionField_, 1);
            }
        });
    });
}

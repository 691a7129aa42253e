#pragma once
// The text under the tour's player: a cover page shows a title and a body, a
// feature page one centred description. A page change fades every label out
// over the first half of its duration, swaps the texts, and fades the new
// ones in over the second half; only the labels that show text are read by a
// screen reader. Transitions do not queue or cancel one another: the texts
// set last win. Main thread only; the fades run on the run loop's clock.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class TextField;
}

class NewFeaturesTextView : public platform::ui::View {
public:
    static constexpr const char* kTitleIdentifier = "NewFeaturesTitle";
    static constexpr const char* kCoverBodyIdentifier = "NewFeaturesCoverBody";
    static constexpr const char* kDescriptionIdentifier = "NewFeaturesDescription";
    // How far below the page dots the text begins.
    static constexpr double kContentTopYOffset = 16;
    // The width the texts wrap at before the view has one of its own.
    static constexpr double kPreferredWidth = 640;

    NewFeaturesTextView(const std::string& title, const std::string& coverBody);

    void addField(const std::shared_ptr<platform::ui::TextField>& label);
    void showCover(const std::string& title, const std::string& body, double duration);
    void showFeatureDescription(const std::string& description, double duration);
    // Fades all three labels out over `duration` seconds, then calls `done`.
    void fadeOutAll(double duration, std::function<void()> done);

    void layout() override;
    platform::ui::Size intrinsicContentSize() const override;

    const std::shared_ptr<platform::ui::TextField>& titleField() const { return titleField_; }
    const std::shared_ptr<platform::ui::TextField>& coverBodyField() const { return coverBodyField_; }
    const std::shared_ptr<platform::ui::TextField>& featureDescriptionField() const { return featureDescriptionField_; }

private:
    static double heightOf(platform::ui::TextField& label, double width);
    // Fades out, then sets the texts and fades `shown` in.
    void transition(double duration, std::string title, std::string body, std::string description, bool cover);

    std::shared_ptr<platform::ui::TextField> titleField_;
    std::shared_ptr<platform::ui::TextField> coverBodyField_;
    std::shared_ptr<platform::ui::TextField> featureDescriptionField_;
};

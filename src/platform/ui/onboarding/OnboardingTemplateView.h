#pragma once
// The template a pane shows its content in: an icon at the top (none, an
// image or a named system symbol, optionally tinted and animated), a title,
// body text, an optional bullet list, a content area holding the pane's own
// view, and at the bottom a privacy link and a link button. With an empty
// title and no body the content takes the whole template (the large-content
// form); the extra-wide flag narrows the side margins.
//
// Identifiers for tests and assistive technologies: "OnboardingIcon",
// "OnboardingTitle", "OnboardingBody", "OnboardingBulletList",
// "OnboardingContent", "OnboardingPrivacyLink", "OnboardingLinkButton",
// "OnboardingAnimation".

#include "platform/ui/Color.h"
#include "platform/ui/Signal.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingBulletItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class ImageView;
class StackView;
class TextField;

class OnboardingTemplateView : public View {
public:
    OnboardingTemplateView(std::string title = {}, std::string bodyText = {});

    Property<std::string> title;
    Property<std::string> bodyText;
    Property<Image> icon;
    // The tint of the top image (the accent colour on activation).
    Property<std::optional<Color>> topImageTint;
    // 1: the content fills the area under the text; other styles centre it
    // at its fitting width.
    Property<int> contentLayoutStyle;
    Property<bool> extraWideContent;
    Property<double> bulletItemSpacing;

    // Shows a named system symbol as the icon (nothing when unknown).
    void setIconSymbol(const std::string& symbolName);
    // Effects that play, in order, each time the symbol animation starts.
    void setSymbolEffects(std::vector<std::string> effects) { symbolEffects_ = std::move(effects); }
    const std::vector<std::string>& symbolEffects() const { return symbolEffects_; }
    void startSymbolAnimation();
    int symbolAnimationRuns() const { return symbolAnimationRuns_; }

    // An animated icon shown in place of the icon (nothing: none).
    void setAnimationView(std::shared_ptr<View> animation);
    View* animationView() const { return animation_.get(); }

    void setContentView(std::shared_ptr<View> content);
    View* contentView() const { return content_.get(); }

    void setBulletItems(std::vector<OnboardingBulletItem> items);
    const std::vector<OnboardingBulletItem>& bulletItems() const { return bullets_; }

    // The privacy link shows the unified privacy sheet for these content
    // identifiers over the template's window; an empty list hides it.
    void setPrivacyLinkIdentifiers(std::vector<std::string> identifiers);
    const std::vector<std::string>& privacyLinkIdentifiers() const { return privacyIdentifiers_; }
    void choosePrivacyLink();
    // The privacy sheet was asked for, with the identifiers.
    Signal<std::vector<std::string>> privacySheetRequested;

    // The Learn More style button; an empty title hides it.
    void setLinkButton(std::string title, Control::Action action);
    Button& linkButton() { return *linkButton_; }
    Button& privacyLinkButton() { return *privacyButton_; }
    TextField& titleLabel() { return *titleLabel_; }
    TextField& bodyLabel() { return *bodyLabel_; }
    ImageView& iconView() { return *iconView_; }

    void layout() override;
    std::string kindName() const override { return "OnboardingTemplateView"; }

private:
    void rebuildBullets();
    void refreshHeader();
    void showPrivacySheet();

    std::shared_ptr<StackView> header_;
    std::shared_ptr<ImageView> iconView_;
    std::shared_ptr<TextField> titleLabel_;
    std::shared_ptr<TextField> bodyLabel_;
    std::shared_ptr<StackView> bulletList_;
    std::shared_ptr<View> animation_;
    std::shared_ptr<View> contentArea_;
    std::shared_ptr<View> content_;
    std::shared_ptr<StackView> footer_;
    std::shared_ptr<Button> privacyButton_;
    std::shared_ptr<Button> linkButton_;
    std::vector<OnboardingBulletItem> bullets_;
    std::vector<std::string> privacyIdentifiers_;
    std::vector<std::string> symbolEffects_;
    int symbolAnimationRuns_ = 0;
    std::vector<Subscription> observations_;
};

}  // namespace platform::ui

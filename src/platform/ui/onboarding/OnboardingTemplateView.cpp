/*
 * Lays out one onboarding page from top to bottom: a header, a bullet list, a content area and a
 * footer with links. Property changes reach the header's controls through observers registered in
 * the constructor, while the setters replace their own part and work out again whether it is
 * shown. Visibility decides placement: layout skips hidden parts and gives the content area the
 * height left between the parts above it and the footer. The privacy link first emits its signal
 * and then opens a sheet for the same identifiers.
 */
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr double kTopMargin = 32;
constexpr double kSideMargin = 60;
constexpr double kWideSideMargin = 24;
constexpr double kGap = 16;
constexpr double kIconSize = 64;

// An empty string counts as blank too, since the search finds nothing in it.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\n") == std::string::npos; }

}  // namespace

OnboardingTemplateView::OnboardingTemplateView(std::string t, std::string body)
    : View({}, AccessibilityRole::Group),
      title(this, std::move(t), Effect::Layout),
      bodyText(this, std::move(body), Effect::Layout),
      icon(this, Image{}, Effect::Layout),
      topImageTint(this, std::nullopt),
      contentLayoutStyle(this, 1, Effect::Layout),
      extraWideContent(this, false, Effect::Layout),
      bulletItemSpacing(this, 12.0, Effect::Layout),
      header_(std::make_shared<StackView>(Orientation::Vertical)),
      iconView_(std::make_shared<ImageView>()),
      titleLabel_(TextField::wrappingLabel({})),
      bodyLabel_(TextField::wrappingLabel({})),
      bulletList_(std::make_shared<StackView>(Orientation::Vertical)),
      contentArea_(std::make_shared<View>()),
      footer_(std::make_shared<StackView>(Orientation::Horizontal)),
      privacyButton_(Button::link("See how your data is managed\u2026")),
      linkButton_(Button::link({})) {
    header_->alignment.set(StackAlignment::Fill);
    header_->spacing.set(12);
    iconView_->accessibilityIdentifier.set("OnboardingIcon");
    iconView_->imageScaling.set(ImageScaling::ProportionallyDown);
    LayoutConstraint::activate({iconView_->heightAnchor().equalTo(kIconSize)});
    titleLabel_->accessibilityIdentifier.set("OnboardingTitle");
    titleLabel_->accessibilityRole.set(AccessibilityRole::Heading);
    titleLabel_->font.set(Font::bold(26));
    titleLabel_->alignment.set(TextAlignment::Center);
    bodyLabel_->accessibilityIdentifier.set("OnboardingBody");
    bodyLabel_->font.set(Font::system(13));
    bodyLabel_->alignment.set(TextAlignment::Center);
    header_->addArrangedSubview(iconView_);
    header_->addArrangedSubview(titleLabel_);
    header_->addArrangedSubview(bodyLabel_);

    bulletList_->alignment.set(StackAlignment::Fill);
    bulletList_->accessibilityIdentifier.set("OnboardingBulletList");
    contentArea_->accessibilityIdentifier.set("OnboardingContent");

    footer_->spacing.set(20);
    privacyButton_->accessibilityIdentifier.set("OnboardingPrivacyLink");
    privacyButton_->setAction([this](Control&) { choosePrivacyLink(); });
    linkButton_->accessibilityIdentifier.set("OnboardingLinkButton");
    footer_->addArrangedSubview(privacyButton_);
    footer_->addArrangedSubview(linkButton_);

    addSubview(header_);
    addSubview(bulletList_);
    addSubview(contentArea_);
    addSubview(footer_);

    observations_.push_back(title.observe([this](const std::string&) { refreshHeader(); }));
    observations_.push_back(bodyText.observe([this](const std::string&) { refreshHeader(); }));
    observations_.push_back(icon.observe([this](const Image&) { refreshHeader(); }));
    observations_.push_back(topImageTint.observe([this](const std::optional<Color>& c) { iconView_->contentTintColor.set(c); }));
    observations_.push_back(bulletItemSpacing.observe([this](const double& s) { bulletList_->spacing.set(s); }));
    // Gives the list the property's initial spacing of 12; the observer above passes on later
    // changes.
    bulletList_->spacing.set(bulletItemSpacing());
    // These calls bring the controls in line with the initial values. With no bullets, identifiers
    // or link title, the list and both footer buttons start hidden.
    refreshHeader();
    rebuildBullets();
    setPrivacyLinkIdentifiers({});
    setLinkButton({}, {});
}

void OnboardingTemplateView::refreshHeader() {
    titleLabel_->stringValue.set(title());
    titleLabel_->hidden.set(title().empty());
    bodyLabel_->stringValue.set(bodyText());
    bodyLabel_->hidden.set(bodyText().empty());
    iconView_->image.set(icon());
    // An animation takes the icon's place. The icon property keeps its image, so the icon returns
    // when the animation is removed.
    iconView_->hidden.set(icon().isNull() || animation_ != nullptr);
    // The header names the template for a screen reader.
    accessibilityLabel.set(blank(title()) ? std::string() : title());
}

void OnboardingTemplateView::setIconSymbol(const std::string& symbolName) {
    auto* app = Application::current();
    auto symbol = app ? app->images().symbol(symbolName, kIconSize) : std::nullopt;
    // An unknown symbol, or no current application, clears the icon instead of leaving the
    // previous one.
    icon.set(symbol ? *symbol : Image{});
}

void OnboardingTemplateView::startSymbolAnimation() {
    // A run counts only for an icon that comes from a named symbol; with another image or none the
    // counter stays as it is.
    if (icon().isNull() || icon().symbolName().empty()) return;
    ++symbolAnimationRuns_;
    noteChange();
}

void OnboardingTemplateView::setAnimationView(std::shared_ptr<View> animation) {
    // The old view is taken out before the member is overwritten, because afterwards nothing here
    // would refer to it.
    if (animation_) animation_->removeFromSuperview();
    animation_ = std::move(animation);
    if (animation_) {
        animation_->accessibilityIdentifier.set("OnboardingAnimation");
        // Index 0 puts the animation above the title and body.
        header_->insertArrangedSubview(animation_, 0);
    }
    // Has to follow the assignment, since refreshHeader reads animation_ to decide whether the
    // icon is hidden.
    refreshHeader();
    setNeedsLayout();
}

void OnboardingTemplateView::setContentView(std::shared_ptr<View> content) {
    if (content_) content_->removeFromSuperview();
    content_ = std::move(content);
    // Only the parent is set here; the frame comes from the next layout. Null leaves the content
    // area empty.
    if (content_) contentArea_->addSubview(content_);
    setNeedsLayout();
}

void OnboardingTemplateView::setBulletItems(std::vector<OnboardingBulletItem> items) {
    bullets_ = std::move(items);
    rebuildBullets();
}

void OnboardingTemplateView::rebuildBullets() {
    // The rows hold copies of the item texts and are not updated in place, so the old ones go
    // before new ones are built.
    for (auto* v : bulletList_->arrangedSubviews()) v->removeFromSuperview();
    auto* app = Application::current();
    for (std::size_t i = 0; i < bullets_.size(); ++i) {
        const auto& item = bullets_[i];
        auto row = std::make_shared<StackView>(Orientation::Horizontal);
        row->alignment.set(StackAlignment::Leading);
        row->spacing.set(12);
        // Numbered from 1, so the first row is "OnboardingBullet 1".
        row->accessibilityIdentifier.set("OnboardingBullet " + std::to_string(i + 1));
        Image image = item.image;
        // The item's own image wins over its symbol. If neither gives an image, the row still
        // keeps its 32 by 32 image view, so its text lines up with that of the other rows.
        if (image.isNull() && !item.symbolName.empty() && app) {
            if (auto s = app->images().symbol(item.symbolName, 32)) image = *s;
        }
        auto imageView = std::make_shared<ImageView>(image);
        // Tests the item's image and not the local one, which may hold the symbol by now; a symbol
        // takes the tint, the item's own image does not.
        if (!item.image.isNull()) imageView->contentTintColor.set(std::nullopt);
        else imageView->contentTintColor.set(item.symbolTint);
        LayoutConstraint::activate(fixedSize(imageView, {32, 32}));
        auto text = std::make_shared<StackView>(Orientation::Vertical);
        text->alignment.set(StackAlignment::Fill);
        text->spacing.set(2);
        auto titleLabel = TextField::wrappingLabel(item.title);
        titleLabel->font.set(Font::bold(13));
        text->addArrangedSubview(titleLabel);
        if (!item.description.empty()) text->addArrangedSubview(TextField::wrappingLabel(item.description));
        if (!item.statusText.empty()) {
            auto status = TextField::wrappingLabel(item.statusText);
            status->font.set(Font::system(11));
            text->addArrangedSubview(status);
        }
        row->addArrangedSubview(imageView);
        row->addArrangedSubview(text);
        bulletList_->addArrangedSubview(row);
    }
    bulletList_->hidden.set(bullets_.empty());
    setNeedsLayout();
}

void OnboardingTemplateView::setPrivacyLinkIdentifiers(std::vector<std::string> identifiers) {
    privacyIdentifiers_ = std::move(identifiers);
    privacyButton_->hidden.set(privacyIdentifiers_.empty());
}

void OnboardingTemplateView::choosePrivacyLink() {
    if (privacyIdentifiers_.empty()) return;
    // The signal goes first, so listeners hear of the request even when no sheet can be shown.
    privacySheetRequested.emit(privacyIdentifiers_);
    showPrivacySheet();
}

void OnboardingTemplateView::showPrivacySheet() {
    // The presenter may end with this method, because the sheet's Done action refers to the sheet
    // and not to the presenter. Without a window or any content, present returns false and nothing
    // appears.
    auto presenter = OnboardingPrivacyPresenter::presenterForPrivacySplashWithIdentifiers(privacyIdentifiers_);
    presenter->setPresentingWindow(window());
    presenter->present();
}

void OnboardingTemplateView::setLinkButton(std::string t, Control::Action action) {
    linkButton_->title.set(std::move(t));
    linkButton_->setAction(std::move(action));
    // Reads the title back from the button, because the parameter has been moved from.
    linkButton_->hidden.set(linkButton_->title().empty());
}

void OnboardingTemplateView::layout() {
    const Rect b = bounds();
    const double side = extraWideContent() ? kWideSideMargin : kSideMargin;
    // A width of 800 gives 680, or 752 with extra wide content; a view narrower than its two
    // margins gives 0 instead of a negative width.
    const double textWidth = std::max(0.0, b.width() - 2 * side);
    double y = 0;

    // Without a visible header y stays 0, so the top margin goes too and the next part starts at
    // the top edge. A header 100 high runs from 32 to 132 and leaves y at 148.
    const bool headerShown =
        !titleLabel_->hidden() || !bodyLabel_->hidden() || !iconView_->hidden() || animation_ != nullptr;
    header_->hidden.set(!headerShown);
    if (headerShown) {
        y = kTopMargin;
        const double h = header_->sizeThatFits({textWidth, 0}).height;
        header_->frame.set({side, y, textWidth, h});
        y += h + kGap;
    }
    if (!bulletList_->hidden()) {
        const double h = bulletList_->sizeThatFits({textWidth, 0}).height;
        bulletList_->frame.set({side, y, textWidth, h});
        y += h + kGap;
    }

    const bool footerShown = !privacyButton_->hidden() || !linkButton_->hidden();
    footer_->hidden.set(!footerShown);
    double bottom = b.height();
    if (footerShown) {
        const Size fs = footer_->intrinsicContentSize();
        // Leaves 12 below the footer and then 8 above it: with a height of 540 and a footer of 20,
        // the footer starts at 508 and the content has to end at 500.
        bottom -= 12 + fs.height;
        footer_->frame.set({(b.width() - fs.width) / 2, bottom, fs.width, fs.height});
        bottom -= 8;
    }

    const double contentSide = extraWideContent() ? kWideSideMargin : 40;
    // With y at 148 and bottom at 500 the area is 352 high. When the parts above reach past the
    // footer, the height becomes 0 and not negative.
    const Rect area{contentSide, y, std::max(0.0, b.width() - 2 * contentSide), std::max(0.0, bottom - y)};
    contentArea_->frame.set(area);
    if (!content_) return;
    // Style 1 fills the area. Any other value keeps the content's own size, centred across and
    // placed at the top; the frames are relative to contentArea_, so they start from 0 and not
    // from y.
    if (contentLayoutStyle() == 1) {
        content_->frame.set({{0, 0}, area.size});
    } else {
        const Size fit = content_->sizeThatFits({0, 0});
        const double w = std::min(area.width(), fit.width > 0 ? fit.width : area.width());
        // The height is asked for again at the final width, since wrapped text grows taller when
        // narrowed. A reported size of 0 falls back to the area's, and both sides are capped by
        // it: content 300 wide in an area of 720 gets x 210.
        const double h = std::min(area.height(), fit.height > 0 ? content_->sizeThatFits({w, 0}).height : area.height());
        content_->frame.set({(area.width() - w) / 2, 0, w, h});
    }
}

}  // namespace platform::ui

#include "legal/safety/SafetyAndHandlingMiniView.h"

#include "platform/safety/SafetyNoticeRegions.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/controls/TextField.h"

SafetyAndHandlingMiniView::SafetyAndHandlingMiniView(std::optional<std::string> languageCode,
                                                     std::optional<std::string> regionCode)
    : regionCode_(std::move(regionCode)) {
    accessibilityIdentifier.set(kIdentifier);
    auto text = platform::ui::TextField::label(platform::safety::SafetyNoticeRegions::noticeText(languageCode, regionCode_));
    text->accessibilityIdentifier.set("SafetyAndHandlingMiniText");
    addSubview(text);
    platform::ui::LayoutConstraint::activate({text->leadingAnchor().equalTo(leadingAnchor()),
                                              text->trailingAnchor().equalTo(trailingAnchor()),
                                              text->topAnchor().equalTo(topAnchor()),
                                              text->bottomAnchor().equalTo(bottomAnchor())});
}

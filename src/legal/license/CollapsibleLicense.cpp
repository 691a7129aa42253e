/*
 * Switches a licence between summary and full text, and builds the styled text with its toggle
 * link on demand.
 */
#include "legal/license/CollapsibleLicense.h"

#include "legal/license/LegalStrings.h"

void CollapsibleLicense::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    // Emitted after the state is stored, so a listener that asks for the text gets the new one;
    // setting the same state again emits nothing.
    changed.emit();
}

std::string CollapsibleLicense::expandOrContractLabel() const {
    return LegalStrings::localized(expanded_ ? "LICENSE_TEXT_LESS" : "LICENSE_TEXT_MORE");
}

platform::ui::StyledText CollapsibleLicense::currentLicenseText() const {
    // Works on a copy, so links do not pile up in the stored texts.
    platform::ui::StyledText shown = expanded_ ? fullText : summaryText;
    platform::ui::TextAttributes link;
    link.link = kExpansionMarker;
    shown.append(" ");
    shown.append(expandOrContractLabel(), link);
    platform::ui::StyledText styled;
    // Only size and colour are overridden; other attributes, such as the link, are kept.
    for (platform::ui::TextRun run : shown.runs()) {
        run.attributes.fontSize = 11;
        run.attributes.color = platform::ui::Color::system(platform::ui::SystemColor::SecondaryLabel);
        styled.append(std::move(run.text), run.attributes);
    }
    return styled;
}

bool CollapsibleLicense::clickedOnLink(const std::string& link) {
    if (link == kExpansionMarker) toggleExpanded();
    return true;
}

#pragma once
// One legal document of the licence pane: a short summary with a "more" link,
// or its full text with a "less" link. The link carries the expansion marker,
// so only that link toggles the document; any other link does nothing.
//
// Main thread after the list was handed to the pane; `changed` tells the pane
// that currentLicenseText() is different.

#include "platform/ui/Signal.h"
#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>

class CollapsibleLicense {
public:
    static constexpr const char* kExpansionMarker = "EXPANSION";

    std::string licenseName;
    // "Kivora", "Privacy", "Hardware" or an online type; nothing for none.
    std::optional<std::string> licenseType;
    platform::ui::StyledText summaryText;
    platform::ui::StyledText fullText;

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!expanded_); }

    // "less" when expanded, "more" otherwise.
    std::string expandOrContractLabel() const;
    // The summary or the full text, a blank and the link that toggles it, in
    // the secondary label colour at 11 points.
    platform::ui::StyledText currentLicenseText() const;
    // A link of the shown text was clicked; always handled here (true), so
    // nothing else opens it.
    bool clickedOnLink(const std::string& link);

    platform::ui::Signal<> changed;

private:
    bool expanded_ = false;
};

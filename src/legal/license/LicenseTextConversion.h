#pragma once
// Turns a document's bytes into styled text by its MIME type: "text/plain"
// (UTF-8), "text/html" (rendered as text: nothing is fetched, no script
// runs) and "text/rtf". Empty data or any other type gives nothing, as does
// plain text that is not valid UTF-8 and RTF that cannot be read.

#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>
#include <string_view>

class LicenseTextConversion {
public:
    static std::optional<platform::ui::StyledText> attributedStringWithData(std::string_view data,
                                                                           std::string_view mimeType,
                                                                           bool forceUTF8HTMLEncoding);
};

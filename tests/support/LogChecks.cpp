/*
 * Searches the texts of a log capture, by whole-line equality for ordinary lines and by prefix and
 * suffix for fault lines.
 */
#include "support/LogChecks.h"

#include <algorithm>

namespace testing_support {

std::size_t loggedCount(const platform::log::Capture& capture, const std::string& text) {
    const auto texts = capture.texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

bool logged(const platform::log::Capture& capture, const std::string& text) { return loggedCount(capture, text) > 0; }

bool loggedFault(const platform::log::Capture& capture, const std::string& text) {
    for (const auto& line : capture.texts()) {
        // The function name in between is left unchecked, so a test need not know it.
        if (line.starts_with("Log fault in function: ") && line.ends_with(". " + text)) return true;
    }
    return false;
}

}  // namespace testing_support

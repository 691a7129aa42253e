#pragma once
// Log checks of the account tests: whether any captured line holds a text
// anywhere in it (a password must not appear even inside a longer line).

#include "platform/log/Log.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace accounts_testing {

inline bool anyLineContains(const platform::log::Capture& capture, std::string_view text) {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace accounts_testing

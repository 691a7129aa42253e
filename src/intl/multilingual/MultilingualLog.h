#pragma once
// The log of the languages, keyboards and dictation panes and their model.

#include "platform/log/Log.h"

#include <string_view>

namespace intl {

const platform::log::Logger& multilingualLog();
void logMultilingual(std::string_view text);

}  // namespace intl

/*
 * Keeps one logger, built on first use, and writes the given text to it at default level.
 */
#include "intl/multilingual/MultilingualLog.h"

namespace intl {

const platform::log::Logger& multilingualLog() {
    static const platform::log::Logger logger("corvane.arvenel", "multilingual");
    return logger;
}

void logMultilingual(std::string_view text) { multilingualLog().write(platform::log::Level::Default, text); }

}  // namespace intl

/*
 * Builds the URL one byte at a time, so a character of several bytes becomes several escapes: the
 * UTF-8 bytes of "é" come out as "%C3%A9".
 */
#include "platform/foundation/FileURL.h"

#include <fmt/format.h>

namespace platform {

std::string fileURLForPath(const std::string& absolutePath) {
    std::string url = "file://";
    for (char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            url += c;
        else
            url += fmt::format("%{:02X}", byte);
    }
    return url;
}

}  // namespace platform

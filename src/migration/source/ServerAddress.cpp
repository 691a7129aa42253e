/*
 * Splits typed text into the parts of an address and joins the parts back into text. read() trims,
 * tries parse() on the text as typed and, when that gives no host and no path, tries once more on
 * the percent-encoded form. parse() cuts from the left: scheme, then user info and host, then the
 * remainder as path. The parts stay as they stood in the parsed text, with no percent-decoding, so
 * text() and completedWith() only join strings.
 */
#include "migration/source/ServerAddress.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

// '%' is not in the set, so percentEncoded() turns a typed "100%" into "100%25". parse() accepts
// '%' through the separate test in isURLCharacter().
bool isQueryCharacter(unsigned char c) {
    static constexpr std::string_view kAllowed = "!$&'()*+,-./:;=?@_~";
    return std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isURLCharacter(const std::string& text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // A '%' counts only with two hex digits after it: "%4" at the end of the text fails the size
    // test before anything past the end is read.
    if (c == '%')
        return at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[at + 2]));
    return isQueryCharacter(c) || c == '#' || c == '[' || c == ']';
}

// "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.'.
std::size_t schemeLength(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    std::size_t at = 1;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '+' ||
                                text[at] == '-' || text[at] == '.'))
        ++at;
    return at < text.size() && text[at] == ':' ? at : 0;
}

}  // namespace

std::string ServerAddress::trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string ServerAddress::percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isQueryCharacter(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High four bits first, then the low four: a space is 0x20, so it becomes "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<ServerAddress> ServerAddress::parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!isURLCharacter(text, at)) return std::nullopt;
    ServerAddress address;
    std::string rest = text;
    if (auto length = schemeLength(text)) {
        address.scheme = text.substr(0, length);
        rest = text.substr(length + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        // Without a slash the authority took everything; npos + 1 would wrap to 0 and copy it into
        // the path as well.
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        // The last '@' divides, so an '@' inside a password stays with the user info.
        if (auto at = authority.rfind('@'); at != std::string::npos) {
            address.userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
        }
        address.host = authority;
    }
    address.path = rest;
    return address;
}

std::optional<ServerAddress> ServerAddress::read(const std::string& typed) {
    const std::string text = trimmed(typed);
    if (text.empty()) return std::nullopt;
    auto address = parse(text);
    // A parse can succeed and still be of no use: "smb:" has a scheme but neither host nor path.
    if (!address || !address->hasHostOrPath()) address = parse(percentEncoded(text));
    if (!address || !address->hasHostOrPath()) return std::nullopt;
    return address;
}

std::string ServerAddress::completedWith(const std::string& probedScheme) const {
    if (!host.empty()) return probedScheme + "://" + host + "/" + path;
    return probedScheme + "://" + path;
}

std::string ServerAddress::text() const {
    std::string out = scheme.empty() ? std::string() : scheme + ":";
    if (!host.empty()) out += "//" + (userInfo.empty() ? std::string() : userInfo + "@") + host + (path.empty() ? "" : "/");
    return out + path;
}

std::string ServerAddress::forLog() const {
    ServerAddress shown = *this;
    shown.userInfo.clear();
    return shown.text();
}

bool ServerAddress::isShareScheme(const std::string& scheme) {
    static constexpr std::array<std::string_view, 3> kSchemes = {"smb", "afp", "nfs"};
    for (auto known : kSchemes)
        if (scheme == known) return true;
    return false;
}

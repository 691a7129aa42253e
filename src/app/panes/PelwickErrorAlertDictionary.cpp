#include "app/panes/PelwickErrorAlertDictionary.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string PelwickErrorAlertDictionary::description() const {
    std::vector<std::string> entries;
    if (body) entries.push_back("body = " + quoted(*body));
    if (buttons) {
        std::vector<std::string> titles;
        for (const auto& title : *buttons) titles.push_back(quoted(title));
        entries.push_back(fmt::format("buttons = ({})", fmt::join(titles, ", ")));
    }
    if (completionHandler) entries.push_back("completionHandler = <block>");
    if (title) entries.push_back("title = " + quoted(*title));
    if (entries.empty()) return "{}";
    return fmt::format("{{{};}}", fmt::join(entries, "; "));
}

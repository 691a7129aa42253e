/*
 * Loads a bus policy with pugixml and answers whether a send would pass: load turns the allow and
 * deny elements of default-context blocks into rules in file order, and defaultContextMaySend
 * replays them, so the order of rules_ carries meaning and has to be kept.
 */
#include "support/BusPolicy.h"

#include <pugixml.hpp>

namespace testing_support {
namespace {

// Keeps a missing attribute, which later matches anything, apart from an empty one, which matches
// only an empty value.
std::optional<std::string> attribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute value = node.attribute(name);
    return value ? std::optional<std::string>(value.value()) : std::nullopt;
}

bool matches(const std::optional<std::string>& pattern, std::string_view value) {
    return !pattern || *pattern == "*" || *pattern == value;
}

}  // namespace

std::optional<BusPolicy> BusPolicy::load(const std::filesystem::path& file) {
    pugi::xml_document document;
    if (!document.load_file(file.c_str())) return std::nullopt;
    const pugi::xml_node configuration = document.child("busconfig");
    if (!configuration) return std::nullopt;
    BusPolicy policy;
    for (const pugi::xml_node& block : configuration.children("policy")) {
        if (std::string_view(block.attribute("context").value()) != "default") continue;
        for (const pugi::xml_node& element : block.children()) {
            const std::string_view kind = element.name();
            if (kind != "allow" && kind != "deny") continue;
            Rule rule{kind == "allow", attribute(element, "send_destination"), attribute(element, "send_interface"),
                      attribute(element, "send_member")};
            if (rule.destination || rule.interfaceName || rule.member) policy.rules_.push_back(std::move(rule));
        }
    }
    return policy;
}

bool BusPolicy::defaultContextMaySend(std::string_view destination, std::string_view interfaceName,
                                      std::string_view member) const {
    bool allowed = false;
    // Runs to the end without an early return: after an allow for a destination, a later deny for
    // one of its members turns the answer to false.
    for (const Rule& rule : rules_) {
        if (matches(rule.destination, destination) && matches(rule.interfaceName, interfaceName) &&
            matches(rule.member, member))
            allowed = rule.allow;
    }
    return allowed;
}

}  // namespace testing_support

#pragma once
// What a system-bus policy file (resources/dbus/*.conf) lets a caller that
// no user policy names send: the rules of its <policy context="default">,
// read in order, the last one that matches deciding, sends denied when none
// does (as on the system bus). Only send_destination, send_interface and
// send_member are read; a rule with none of them is not about sends.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class BusPolicy {
public:
    // Nothing when the file cannot be read or is not a bus configuration.
    static std::optional<BusPolicy> load(const std::filesystem::path& file);

    bool defaultContextMaySend(std::string_view destination, std::string_view interfaceName,
                               std::string_view member) const;

private:
    struct Rule {
        bool allow = false;
        std::optional<std::string> destination;
        std::optional<std::string> interfaceName;
        std::optional<std::string> member;
    };
    std::vector<Rule> rules_;
};

}  // namespace testing_support

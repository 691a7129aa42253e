/*
 * Turns a command line into a map from option names to values, which the other methods look up
 * when asked. An option left out and one given an empty value read alike, because value() answers
 * an empty string for both.
 */
#include "ServiceArguments.h"

#include "platform/fs/Root.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

std::optional<ServiceArguments> ServiceArguments::parse(int argc, char** argv,
                                                        std::initializer_list<std::string_view> names) {
    ServiceArguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (i + 1 >= argc || std::find(names.begin(), names.end(), name) == names.end())
            return std::nullopt;
        // The value is taken as it stands, even if it looks like an option: "--root --address"
        // stores "--address" as the root.
        arguments.values_[std::string(name)] = argv[++i];
    }
    return arguments;
}

std::string ServiceArguments::value(std::string_view name) const {
    auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
}

std::optional<std::uint32_t> ServiceArguments::uid(std::string_view name) const {
    const std::string text = value(name);
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it on success.
    errno = 0;
    unsigned long number = std::strtoul(text.c_str(), &end, 10);
    // "12x" is refused because parsing stops at the x; 4294967294 is the largest number accepted.
    if (text.empty() || *end != '\0' || errno != 0 || number >= UINT_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

void ServiceArguments::applyRoot() const {
    const std::string root = value("--root");
    if (!root.empty())
        platform::fs::setRoot(root);
}

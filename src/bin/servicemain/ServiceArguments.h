#pragma once
// The options of a stand-in service program: "--name value" pairs only, each
// name one the program knows. --root, which every one of them takes, names
// the folder it works under.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class ServiceArguments {
public:
    // Reads argv[1...]. Nothing when a word is not one of `names` or a name
    // has no value after it (the program then prints its usage and exits 2).
    // A name given twice keeps its last value.
    static std::optional<ServiceArguments> parse(int argc, char** argv, std::initializer_list<std::string_view> names);

    // The value given for `name`; empty when it was not given.
    std::string value(std::string_view name) const;
    // The value of `name` as a uid (decimal, below UINT_MAX); nothing when
    // it is absent or not such a number.
    std::optional<std::uint32_t> uid(std::string_view name) const;

    // Works under the folder given by --root, if any (else the default root stays).
    void applyRoot() const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

#pragma once
// The tester's script that lists the maker's online services and the server
// environments each can be switched to: "/usr/local/bin/switch.sh" (under
// the machine's root), run with the one argument "--format=json". It is a
// tool of internal builds that the setup application runs with its own
// rights, so it is run only when it is a regular file owned by root that
// others cannot write, and always as a program with an argument vector,
// never through a shell. Class operations only; any thread (running it
// blocks the caller until the script exits).

#include <filesystem>
#include <optional>
#include <string>

class HXServerSwitchScript {
public:
    static constexpr const char* kPath = "/usr/local/bin/switch.sh";
    static constexpr const char* kArgument = "--format=json";

    // Where the script is on this machine.
    static std::filesystem::path location();
    // Whether anything is at that path.
    static bool exists();
    // Whether `file` may be run: a regular file (after links) owned by root
    // that others cannot write. Logs why not.
    static bool isTrusted(const std::filesystem::path& file);
    // The script's standard output; nothing when it is missing, not trusted
    // or could not run.
    static std::optional<std::string> output();
};

#pragma once
// The tester's script that lists the maker's online services and the server
// environments each can be switched to: "/usr/local/bin/switch.sh" (under
// the machine's root), run with the one argument "--format=json". It is a
// tool of internal builds that the setup application runs with its own
// rights, so it is run only when it is a regular file owned by root that
// neither its group nor others can write, reached without following a link
// at its name; and its output counts only when the same file is still there
// after it ran. It is always run as a program with an argument vector, never
// through a shell. Class operations only; any thread (running it blocks the
// caller until the script exits).

#include "platform/fs/TrustedFile.h"

#include <filesystem>
#include <optional>
#include <string>

class HXServerSwitchScript {
public:
    static constexpr const char* kPath = "/usr/local/bin/switch.sh";
    static constexpr const char* kArgument = "--format=json";
    using OwnerCheck = platform::fs::TrustedFile::OwnerCheck;

    // Where the script is on this machine.
    static std::filesystem::path location();
    // Whether anything (a link included) is at that path.
    static bool exists();
    // Whether `file` may be run as it is now. Logs why not.
    static bool isTrusted(const std::filesystem::path& file,
                          const OwnerCheck& owner = platform::fs::TrustedFile::ownedByRoot);
    // The script's standard output; nothing when it is missing, not trusted,
    // could not run, or was replaced while it ran.
    static std::optional<std::string> output(const OwnerCheck& owner = platform::fs::TrustedFile::ownedByRoot);
};

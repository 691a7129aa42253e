#pragma once
// The users' password verifiers, root only (0600), beside the user database:
//
//   var/lib/arvenel/directory/shadow.plist  {"<short name>": "$y$..."}
//
// The services that check or set passwords (the daemon, the agent, the
// migration service) make it their database's VerifierStore at start with
// install(); a process that may not read the file gets no verifiers from it
// and does not try. Replaced atomically, keeping the tightest mode it had.

#include "platform/directory/UserDatabase.h"

#include <filesystem>

namespace platform::services {

class ShadowFile final : public directory::VerifierStore {
public:
    static std::filesystem::path path();
    // Makes a ShadowFile this process's verifier store.
    static void install();
    // Whether this process may read the file (as it opens it: its effective ids).
    static bool isReadable();

    void fill(std::vector<directory::UserRecord>& records) const override;
    bool write(const std::vector<directory::UserRecord>& records, Error* error) const override;
};

}  // namespace platform::services

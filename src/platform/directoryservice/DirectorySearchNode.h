#pragma once
// The directory service's authentication search node, as the program sees
// it: the directory nodes it searches for accounts, in order, and which of
// them cannot be reached now. Local nodes ("/Local/...") are the machine's
// own; any other node is a network directory the machine is bound to.
//
// The stand-in reads var/lib/arvenel/services/directoryservice.plist under the
// root (no secrets; anyone may read it), a dictionary:
//
//   "SearchNodes"  array, in search order, of dictionaries:
//                    "Name" string ("/Local/Default", "/LDAPv3/ldap.example"),
//                    "Reachable" boolean, default true.
//
// A missing file is a machine bound to nothing: the search node holds
// "/Local/Default" only. A damaged one cannot be read (no search node).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::directoryservice {

struct DirectorySearchNode {
    std::vector<std::string> subnodeNames;
    std::vector<std::string> unreachableSubnodeNames;

    // The authentication search node; nothing when the service cannot answer.
    static std::optional<DirectorySearchNode> authenticationSearchNode();
    static bool isLocalNodeName(std::string_view name);
};

}  // namespace platform::directoryservice

/*
 * Hands every caller the same fixed list of key names.
 */
#include "flow/neighbours/HXSAConnectionProtocol.h"

const std::vector<std::string>& HXUserCreationSecretKeys() {
    // Built once, on first call; static, so the returned reference outlives the call.
    static const std::vector<std::string> keys = {"kPassword", "kClonedUserPassword", "kDiskPassword",
                                                  "kCirrantPassword"};
    return keys;
}

#pragma once
// Users already on the machine, written into the stand-in directory under the
// test's root as the machine description's users are.

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/ipc/SecretDictionary.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace accounts_testing {

// An empty directory under `root`, as the daemon finds it before any account
// is made: no users, and the lock file it takes while writing.
inline void writeEmptyDirectory(testing_support::TempRoot& root) {
    root.write("/var/lib/arvenel/directory/users.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Users</key>"
               "<array/></dict></plist>\n");
    root.write("/var/lib/arvenel/directory/users.lock", "");
}

inline void addUser(const std::string& shortName, const std::string& fullName, std::uint32_t uid,
                    bool administrator = false, const char* password = nullptr) {
    auto transaction = platform::directory::UserDatabase::begin();
    ASSERT_NE(transaction, nullptr);
    platform::directory::UserRecord record;
    record.shortName = shortName;
    record.fullName = fullName;
    record.uid = uid;
    record.gid = 20;
    record.home = "/home/" + shortName;
    record.administrator = administrator;
    if (password) record.passwordVerifier = platform::directory::PasswordVerifier::make(platform::Secret(password)).value();
    transaction->records().push_back(record);
    ASSERT_TRUE(transaction->commit());
}

// What the fake daemon's createUserWithInfo does in the pane tests: a user
// with the dictionary's names is added to the directory as `uid`; without
// them nothing is made (uid 0).
inline std::uint32_t createUserFrom(const platform::ipc::SecretDictionary& info, std::uint32_t uid = 502) {
    const auto* name = info.value("kUserName");
    const auto* full = info.value("kUserFullName");
    if (!name || !full) return 0;
    addUser(*name->stringValue(), *full->stringValue(), uid);
    return uid;
}

}  // namespace accounts_testing

#pragma once
// The files the agent writes in its user's home, at paths it derives itself:
// a caller names at most a plain file name, which lands in a fixed folder.
// No symbolic link is followed on the way (the file layer refuses links
// below the root), and the home itself must be a real folder of the user.
//
//   pictures   <home>/.config/arvenel/pictures/<file name>
//              "UserPicture" for the account picture; the contact picture and
//              the avatar take the last component of the path their caller gives
//   accounts   <home>/.config/arvenel/accounts.plist, mode 0600: the cloud
//              accounts the user signed in with ({"Accounts": [{"AccountName",
//              "AccountID"}]}), names and identifiers only

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::useragent {

class UserHomeFiles {
public:
    static constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
    static constexpr const char* kAccountPictureName = "UserPicture";

    // `home` is the home folder under the root; `uid` its owner.
    UserHomeFiles(std::filesystem::path home, std::uint32_t uid) : home_(std::move(home)), uid_(uid) {}

    // A name that stays inside its folder: 1 to 255 bytes, no '/', no NUL or
    // other control character, not "." or "..", not starting with '.'.
    static bool isPlainFileName(std::string_view name);
    // The last component of a caller's path, when it is a plain file name.
    static std::optional<std::string> plainNameOfPath(std::string_view path);

    std::filesystem::path picturesFolder() const;
    // Writes picture data under a plain name in the pictures folder.
    bool writePicture(std::string_view fileName, const Data& data, Error* error = nullptr) const;

    std::filesystem::path accountStorePath() const;
    // The account store's accounts; nothing when there is no store (an
    // unreadable or damaged one is logged by the file layer).
    std::optional<Array> readAccountStore() const;
    bool writeAccountStore(const Array& accounts, Error* error = nullptr) const;

private:
    bool homeIsTheUsers(Error* error) const;

    std::filesystem::path home_;
    std::uint32_t uid_;
};

}  // namespace platform::services::useragent

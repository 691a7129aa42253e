#pragma once
// The retail-demonstration service's stand-in: what the machine's service
// holds, from var/lib/arvenel/services/retail.plist under the root
// (`services.retail` of a machine description). The file holds the
// demonstration users' passwords, so it is read only when root (or the
// service's own user, in a sandbox) owns it and neither its group nor others
// may write it; a refused or damaged file is logged and counts as a machine
// without the service, as a missing one does. Read again at every call; any
// thread.
//
// Keys (all optional):
//   "Enrolled"        boolean: the unit is enrolled as a demonstration unit
//   "AcceptedCodes"   array of texts: the codes accepted (an empty text: the
//                     unit needs no code)
//   "SkipCodeEntry"   boolean: a validation asks to skip the code screen
//   "Credentials"     array of dictionaries: "UserName", "FullName",
//                     "Password" (texts), "IsAdminUser" (boolean)
//   "OffersDownload"  boolean (default true): the service offers the download
//   "DownloadFails"   boolean: the download fails
//   "PackageSHA256"   text: the digest of the package, the file
//                     var/lib/arvenel/retail/DemoPackage.pkg under the root
//
// The package is "installed" (recorded as "retailPackageInstall" in
// actions.jsonl) only when its digest is the one the file names; nothing is
// ever run. Starting the enrollment records "retailEnrollment".

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/fs/TrustedFile.h"
#include "platform/log/Log.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::services::platformd {

class RetailDemoStandIn {
public:
    explicit RetailDemoStandIn(fs::TrustedFile::OwnerCheck owner);

    static std::filesystem::path filePath();
    static std::filesystem::path packagePath();

    struct Status {
        bool offersCredentials = false;
        bool offersDownload = false;
    };
    Status status() const;
    bool isDeviceEnrolled() const;

    struct Validation {
        bool accepted = false;
        bool skipCodeEntry = false;
    };
    Validation validateCode(const Secret& code) const;

    // Whether the package was downloaded and its digest checked.
    bool downloadPackage() const;

    // The users without their passwords.
    Value credentialRecords() const;
    std::optional<Secret> passwordOf(const std::string& userName) const;

    void startEnrollment() const;

private:
    // The file's dictionary; nothing when missing, refused or damaged.
    std::optional<Value> contents() const;

    fs::TrustedFile::OwnerCheck owner_;
    platform::log::Logger log_{"corvane.platform", "retail"};
};

}  // namespace platform::services::platformd

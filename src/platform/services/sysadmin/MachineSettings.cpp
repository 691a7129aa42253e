/*
 * Checks what callers send and writes it as machine-wide preferences or documentation files, or
 * removes one migration data file. The setters end in writeDomain(), which holds the mutex while
 * it sets the keys and synchronizes. Callers' values are checked before anything is written, so a
 * refused request changes nothing. File requests are confined by name patterns or by comparison
 * with paths worked out here, and paths are placed under the root only when the disk is touched.
 */
#include "platform/services/sysadmin/MachineSettings.h"

#include "platform/directory/UserDatabase.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/RemoveOwnedFile.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <regex>
#include <unistd.h>

namespace platform::services::sysadmin {
namespace {

constexpr std::size_t kMaxDefaults = 256;
constexpr std::size_t kMaxKeyBytes = 256;
// 16 shifted left by 20 bits is 16,777,216 bytes; a document of exactly that size is still
// accepted.
constexpr std::size_t kMaxDocumentBytes = 16u << 20;
constexpr const char* kDefaultIncompatibleFolder = "Incompatible Software";
constexpr const char* kDefaultIncompatibleFile = "IncompatibleAppsList.plist";

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, count as
        // below 0x20, and make every non-ASCII UTF-8 text look like control characters.
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// "file:///a%20b" -> "/a b"; nothing for anything but a local file URL.
std::optional<std::string> pathOfFileURL(const std::string& url) {
    static const std::string scheme = "file://";
    if (url.rfind(scheme, 0) != 0)
        return std::nullopt;
    std::string encoded = url.substr(scheme.size());
    if (encoded.rfind("localhost/", 0) == 0)
        encoded = encoded.substr(9);
    if (encoded.empty() || encoded.front() != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Two hex digits must follow the percent sign. In "/a%2" the sign is at index 2 and the
        // size is 4, so 2 + 2 >= 4 refuses it before a read past the end.
        if (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
            return std::nullopt;
        path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    // "%00" decodes to a NUL, at which system calls would end the path, so the path compared and
    // the path used could differ.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    // A trailing slash names the same file.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::pair<std::string, std::string> incompatibleLocation() {
    std::string folder = kDefaultIncompatibleFolder, file = kDefaultIncompatibleFile;
    // Each part is replaced on its own: an answer with only "DataFileName" keeps the default
    // folder, and a part that is not a string is passed over.
    if (auto where = SysadminAnswers::value("IncompatibleSoftware"); where && where->dictionaryValue()) {
        if (const Value* value = where->find("RelativePath"); value && value->stringValue())
            folder = *value->stringValue();
        if (const Value* value = where->find("DataFileName"); value && value->stringValue())
            file = *value->stringValue();
    }
    return {folder, file};
}

}  // namespace

const std::vector<std::string>& MachineSettings::machineDomains() {
    static const std::vector<std::string> domains = {Preferences::kAnyApplication, "corvane.Toolvane"};
    return domains;
}

bool MachineSettings::writeDomain(const std::string& domain, const Dictionary& values) {
    // The mutex is not recursive, so a method that already holds it must not call writeDomain().
    std::lock_guard lock(mutex_);
    Preferences preferences(domain, PrefUser::Any, PrefHost::Any);
    if (!fs::createDirectories(preferences.filePath().parent_path(), 0755))
        return false;
    for (const auto& [key, value] : values)
        preferences.set(key, value);
    return preferences.synchronize();
}

bool MachineSettings::writeMachineDefaults(const Value& keysAndValues, const Value& domain) {
    const Dictionary* values = keysAndValues.dictionaryValue();
    const std::string* name = domain.stringValue();
    if (!values || !name || values->empty() || values->size() > kMaxDefaults)
        return false;
    const auto& allowed = machineDomains();
    if (std::find(allowed.begin(), allowed.end(), *name) == allowed.end())
        return false;
    // All keys are checked before the first is written, so one bad key refuses the whole request
    // rather than leaving part of it stored.
    for (const auto& [key, value] : *values) {
        if (key.empty() || key.size() > kMaxKeyBytes || hasControlCharacters(key))
            return false;
    }
    return writeDomain(*name, *values);
}

bool MachineSettings::setTimeServer(const std::string& server) {
    return writeDomain(kTimeDomain, {{"TimeServer", Value(server)}, {"UseNetworkTime", Value(true)}});
}

bool MachineSettings::setAutoTimeZoneEnabled() {
    return writeDomain(kTimeDomain, {{"AutoTimeZoneEnabled", Value(true)}});
}

bool MachineSettings::setDiagnostics(bool sendDiagnostics, bool sendThirdPartyDiagnostics) {
    return writeDomain(kDiagnosticsDomain,
                       {{"AutoSubmit", Value(sendDiagnostics)}, {"ThirdPartyDataSubmit", Value(sendThirdPartyDiagnostics)}});
}

bool MachineSettings::setComputerName(const std::string& name) {
    // The limit counts bytes, not letters: 31 two-byte UTF-8 letters (62 bytes) fit, 32 (64 bytes)
    // do not.
    if (name.empty() || name.size() > 63 || hasControlCharacters(name))
        return false;
    return writeDomain(kSystemConfigurationDomain, {{"ComputerName", Value(name)}});
}

// Takes the mutex itself because writeDomain() can only set keys, not remove them.
bool MachineSettings::clearForceDeferredMandatoryUpdate() {
    std::lock_guard lock(mutex_);
    Preferences preferences(kSoftwareUpdateDomain, PrefUser::Any, PrefHost::Any);
    preferences.remove("ForceDeferredMandatoryUpdate");
    return preferences.synchronize();
}

std::string MachineSettings::documentationFolder() { return fs::underRoot("/var/lib/arvenel/documentation").string(); }

bool MachineSettings::isValidDocumentationName(const std::string& name) {
    // The whole name must match, so it holds no slash and its only dot is the one before the
    // extension: "Warranty.rtf" passes, "../a.txt" does not. Since "plist" is not among the
    // extensions, a document can never overwrite the "names.plist" beside it.
    static const std::regex pattern("[A-Za-z0-9][A-Za-z0-9 _-]{0,63}\\.(rtf|txt|html|htm|pdf)");
    return std::regex_match(name, pattern);
}

bool MachineSettings::isValidLocale(const std::string& locale) {
    static const std::regex pattern("[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8}){0,3}");
    // "zh-Hans-CN" matches as "zh", "-Hans" and "-CN". The pattern allows neither dots nor
    // slashes, so the locale is always a single folder name. The size is tested first so that long
    // text never reaches the regular expression.
    return locale.size() <= 35 && std::regex_match(locale, pattern);
}

bool MachineSettings::saveDocumentation(const Value& data, const Value& localizedName, const Value& locale,
                                        const Value& fileName) {
    const Data* bytes = data.dataValue();
    const std::string* localeText = locale.stringValue();
    const std::string* file = fileName.stringValue();
    if (!bytes || bytes->size() > kMaxDocumentBytes || !localeText || !file || !isValidLocale(*localeText) ||
        !isValidDocumentationName(*file))
        return false;
    const std::string* displayName = localizedName.stringValue();
    // A null display name is allowed and means that the document has none; any other value must be
    // a short string without control characters.
    if (!localizedName.isNull() && (!displayName || displayName->size() > 255 || hasControlCharacters(*displayName)))
        return false;

    std::filesystem::path folder = std::filesystem::path(documentationFolder()) / *localeText;
    if (!fs::createDirectories(folder, 0755))
        return false;
    if (!fs::writeFileAtomically(folder / *file, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        return false;
    // The index is read, changed and written back as a whole, so the lock must span all three
    // steps or two saves could lose each other's entry. The document is written before this, so a
    // name is not listed ahead of its file.
    std::lock_guard lock(mutex_);
    auto names = fs::readPropertyListFile(folder / "names.plist", {true, Value::Type::Dictionary});
    Value index = names ? *names : Value(Dictionary{});
    // Saving a document again without a display name also drops the name stored for it earlier.
    if (displayName)
        index[*file] = *displayName;
    else
        index.erase(*file);
    return fs::writePropertyListFile(folder / "names.plist", index);
}

std::vector<std::string> MachineSettings::incompatibleApplicationDataFiles() {
    std::vector<std::string> paths;
    for (const auto& file : incompatibleApplicationDataFilesWithOwners())
        paths.push_back(file.path);
    return paths;
}

std::vector<MachineSettings::IncompatibleDataFile> MachineSettings::incompatibleApplicationDataFilesWithOwners() {
    auto [folder, file] = incompatibleLocation();
    std::vector<IncompatibleDataFile> files = {{"/data/" + folder + "/" + file, 0}};
    // When the user database gives no list, the system's file is still answered. Homes that are
    // not absolute paths are left out, because the results are compared with absolute paths.
    if (auto users = directory::UserDatabase::users()) {
        for (const auto& user : *users) {
            if (!user.home.empty() && user.home.front() == '/')
                files.push_back({user.home + "/" + folder + "/" + file, user.uid});
        }
    }
    return files;
}

bool MachineSettings::removeIncompatibleApplicationDataFile(const Value& url) {
    const std::string* text = url.stringValue();
    if (!text || text->size() > 4096)
        return false;
    auto path = pathOfFileURL(*text);
    if (!path)
        return false;
    auto accepted = incompatibleApplicationDataFilesWithOwners();
    auto match = std::find_if(accepted.begin(), accepted.end(), [&](const auto& file) { return file.path == *path; });
    if (match == accepted.end())
        return false;
    // Only the file the migration left: root's in the system folder, the
    // user's in a home. A service that is not root (a sandbox) owns what it
    // made itself, so it also accepts its own files there.
    std::vector<uid_t> owners = {match->owner};
    if (::geteuid() != 0)
        owners.push_back(::geteuid());
    return fs::removeFileOwnedBy(fs::underRoot(*path), owners);
}

}  // namespace platform::services::sysadmin

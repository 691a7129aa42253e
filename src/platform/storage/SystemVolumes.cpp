/*
 * Answers three independent questions about the machine's volumes, each from its own fresh read of
 * one property list. Without a readable file the answers are an invalid seal, zero data volumes
 * and a passing check of the other volumes.
 */
#include "platform/storage/SystemVolumes.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::storage {
namespace {

Value facts() {
    auto value = fs::readPropertyListFile(SystemVolumes::factsPath(), {.rootType = Value::Type::Dictionary});
    return value ? std::move(*value) : Value(Dictionary{});
}

}  // namespace

std::filesystem::path SystemVolumes::factsPath() { return fs::underRoot("/var/lib/arvenel/services/volumes.plist"); }

bool SystemVolumes::rootVolumeSealIsValid() {
    const Value all = facts();
    const Value* sealed = all.find("RootVolumeSealed");
    return sealed && sealed->boolValue().value_or(false);
}

std::int64_t SystemVolumes::dataVolumeCount() {
    const Value all = facts();
    const Value* volumes = all.find("Volumes");
    if (!volumes || !volumes->arrayValue()) return 0;
    std::int64_t count = 0;
    for (const Value& volume : *volumes->arrayValue()) {
        const Value* role = volume.find("Role");
        const Value* fileSystem = volume.find("FileSystem");
        // An absent entry counts as a file system, but one that isn't a boolean does not. Of three
        // "Data" volumes with the entry absent, true and false, two are counted.
        const bool isFileSystem = !fileSystem || fileSystem->boolValue().value_or(false);
        if (isFileSystem && role && role->stringValue() && *role->stringValue() == "Data") ++count;
    }
    return count;
}

std::optional<Error> SystemVolumes::checkOtherVolumes() {
    const Value all = facts();
    const Value* code = all.find("OtherVolumesCheckError");
    // The presence of an integer makes the check fail, not its value: even 0 yields an error.
    if (!code || !code->integerValue()) return std::nullopt;
    return Error(kVolumesErrorDomain, *code->integerValue(),
                 Value(Dictionary{{kErrorLocalizedDescriptionKey, Value("The other volumes could not be checked.")}}));
}

}  // namespace platform::storage

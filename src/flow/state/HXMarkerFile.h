#pragma once
// One marker file at a path of the system, resolved under the root at every
// use (tests change the root). Creation and property-list writes report
// failure: a false answer, and a log line with the safe error text.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

class HXMarkerFile {
public:
    explicit constexpr HXMarkerFile(std::string_view systemPath) : systemPath_(systemPath) {}

    std::filesystem::path path() const;
    std::string_view systemPath() const { return systemPath_; }
    bool exists() const;
    // An empty file with mode 0400 (an existing one is emptied); missing
    // folders above it are created.
    bool create() const;
    // True when the file is gone afterwards (also when it was not there);
    // `error` gets the failure of the removal itself, a missing file included.
    bool remove(platform::Error* error = nullptr) const;
    // The file's property list when it is a dictionary.
    std::optional<platform::Value> readDictionary() const;
    // Replaces the file atomically with `value` as an XML property list.
    bool writePropertyList(const platform::Value& value) const;

private:
    bool prepareFolder() const;
    void reportFailure(std::string_view operation, const platform::Error& error) const;

    std::string_view systemPath_;
};

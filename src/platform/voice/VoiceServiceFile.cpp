/*
 * Locates the voice facts file and returns its dictionary by value, so callers can keep using
 * their copy after the file changes.
 */
#include "platform/voice/VoiceServiceFile.h"

#include "platform/fs/CachedPropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::voice {

std::filesystem::path VoiceServiceFile::path() { return fs::underRoot("/var/lib/arvenel/services/voice.plist"); }

Value VoiceServiceFile::facts() {
    // Static, so that what was read survives between calls.
    static fs::CachedPropertyListFile file{fs::PropertyListReadOptions{.noFollow = false, .rootType = Value::Type::Dictionary}};
    auto contents = file.read(path());
    if (contents.value && contents.value->isDictionary()) return *contents.value;
    return Value::dictionary({});
}

}  // namespace platform::voice

#include "platform/phonenumbers/PhoneNumberFormatter.h"

#include "platform/fs/ProgramFolder.h"
#include "platform/log/Log.h"
#include "platform/phonenumbers/PhoneNumberModule.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>

namespace platform::phonenumbers {

namespace {

// The module lies in lib/ beside the folder of the running program, so that
// what is loaded is the module built and installed with it, and nothing a
// search path could name instead.
module::FormatFunction* loadFormat() {
    const log::Logger logger("platform.phonenumbers", "module");
    const auto folder = fs::programFolder();
    if (!folder) {
        logger.write(log::Level::Error, "Cannot find the running program's folder");
        return nullptr;
    }
    const std::filesystem::path path = folder->parent_path() / "lib" / module::kFileName;
    // Kept loaded for the rest of the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        logger.write(log::Level::Error, std::string("Cannot load the phone-number module: ") + ::dlerror());
        return nullptr;
    }
    auto* format = reinterpret_cast<module::FormatFunction*>(::dlsym(handle, module::kFormatSymbol));
    if (!format) logger.write(log::Level::Error, "The phone-number module has no " + std::string(module::kFormatSymbol));
    return format;
}

}  // namespace

std::optional<std::string> PhoneNumberFormatter::format(const std::string& number, const std::string& region,
                                                        PhoneNumberStyle style) {
    static module::FormatFunction* const formatNumber = loadFormat();
    if (!formatNumber) return std::nullopt;
    std::string upperRegion = region;
    std::transform(upperRegion.begin(), upperRegion.end(), upperRegion.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string text;
    if (!formatNumber(number, upperRegion, static_cast<int>(style), text)) return std::nullopt;
    return text;
}

}  // namespace platform::phonenumbers

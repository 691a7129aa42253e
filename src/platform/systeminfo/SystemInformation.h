#pragma once
// The system-information service: it opens the about-this-computer window
// and tells the computer's model name. The stand-in has no window of its own;
// it logs the request and counts it, so a sandbox run and a test can see that
// it was asked. Any thread.
//
// The model name is the machine's facts' "ModelName" (MachineFacts.h),
// read at every call.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::systeminfo {

class SystemInformation {
public:
    static SystemInformation& shared();

    // `kind` 1 is the overview of this computer.
    void showAboutThisComputer(std::int64_t kind);
    int requestCount() const { return requests_.load(); }

    // The computer's model name; nothing when the service does not know it.
    static std::optional<std::string> modelName();

private:
    SystemInformation() = default;
    std::atomic<int> requests_{0};
};

}  // namespace platform::systeminfo

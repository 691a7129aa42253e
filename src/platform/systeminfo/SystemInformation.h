#pragma once
// The system-information service: it opens the about-this-computer window.
// The stand-in has no window of its own; it logs the request and counts it,
// so a sandbox run and a test can see that it was asked. Any thread.

#include <atomic>
#include <cstdint>

namespace platform::systeminfo {

class SystemInformation {
public:
    static SystemInformation& shared();

    // `kind` 1 is the overview of this computer.
    void showAboutThisComputer(std::int64_t kind);
    int requestCount() const { return requests_.load(); }

private:
    SystemInformation() = default;
    std::atomic<int> requests_{0};
};

}  // namespace platform::systeminfo

#pragma once
// Keeps the machine and its display awake during long operations
// (application shell); made in every run.

#include <string_view>

class PowerManagementManagerProtocol {
public:
    virtual ~PowerManagementManagerProtocol() = default;
    virtual void acquireSystemAndDisplaySleepAssertionsForName(std::string_view name) = 0;
    virtual void releaseSystemAndDisplaySleepAssertions() = 0;
};

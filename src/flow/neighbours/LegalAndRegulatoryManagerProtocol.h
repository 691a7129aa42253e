#pragma once
// The regional-notice and safety-settings manager (legal subsystem), made in
// every run.

#include <functional>

class LegalAndRegulatoryManagerProtocol {
public:
    virtual ~LegalAndRegulatoryManagerProtocol() = default;
    virtual void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) = 0;
};

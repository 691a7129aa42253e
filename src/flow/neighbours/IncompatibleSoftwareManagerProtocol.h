#pragma once
// The collector of software moved aside as incompatible (migration-results
// subsystem); made in every run. The spine only holds it.

class IncompatibleSoftwareManagerProtocol {
public:
    virtual ~IncompatibleSoftwareManagerProtocol() = default;
};

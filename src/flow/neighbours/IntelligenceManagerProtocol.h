#pragma once
// On-device intelligence (opt-ins subsystem), made lazily on first use when an
// agent exists. The spine only holds it.

class IntelligenceManagerProtocol {
public:
    virtual ~IntelligenceManagerProtocol() = default;
};

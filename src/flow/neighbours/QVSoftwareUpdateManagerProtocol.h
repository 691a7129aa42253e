#pragma once
// The one question the marker repair asks of the software-update manager.

class QVSoftwareUpdateManagerProtocol {
public:
    virtual ~QVSoftwareUpdateManagerProtocol() = default;
    virtual bool requiresDeferredMandatoryUpdate() = 0;
};

#pragma once
// The object the daemon client forwards two of the daemon's callbacks to,
// once it is set with HXSAConnectionProtocol::setHostingApp.

#include "platform/foundation/Value.h"

#include <functional>

class HXDrummetHostingApp {
public:
    virtual ~HXDrummetHostingApp() = default;
    virtual void getDrummetWindowRepresentationFromApp(std::function<void(platform::Value dictionary)> reply) = 0;
    virtual void exitDrummetApp(std::function<void(bool)> reply) = 0;
};

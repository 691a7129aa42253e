#pragma once
// The application delegate's quit manager, as the shield windows reach it for
// their maker menu: the application object's delegate conforms to this
// interface. Nothing when the delegate has made none. Main thread.

#include <memory>

class HXQuitManagerProtocol;

class PelwickAppDelegateQuitManagerSource {
public:
    virtual ~PelwickAppDelegateQuitManagerSource() = default;
    virtual std::shared_ptr<HXQuitManagerProtocol> quitManager() const = 0;
};

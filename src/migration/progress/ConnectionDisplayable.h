#pragma once
// One row of the Connection Details sheet: a network link between this
// computer and the source, as the sheet shows it.

#include "platform/ui/Image.h"

#include <string>

class ConnectionDisplayable {
public:
    virtual ~ConnectionDisplayable() = default;
    // The status dot.
    virtual platform::ui::Image connectionIcon() const = 0;
    virtual std::string titleString() const = 0;
    // The second line; may be empty.
    virtual std::string subTitleString() const = 0;
    // The row is the active link.
    virtual bool fastest() const = 0;
    virtual double speedRaw() const = 0;
    virtual void itemSelected() = 0;
    virtual std::string localType() const = 0;
    virtual std::string remoteType() const = 0;
    virtual std::string sourceName() const = 0;
};

#pragma once
// One sheet of the nearby-device enrollment screen: its title, its message
// and one button, which runs the action it was given (the manager presents
// the next sheet) or, without one, closes the sheet. Main thread only.
//
// Identifiers: "ProximityEnrollmentSheetTitle", "ProximityEnrollmentSheetMessage",
// "ProximityEnrollmentSheetButton".

#include "platform/proximityenrollment/ProximityEnrollmentScript.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace platform::proximityenrollment {

class ProximityEnrollmentSheetController : public ui::ViewController {
public:
    ProximityEnrollmentSheetController(ProximityEnrollmentSheet sheet, std::function<void()> next);

    const ProximityEnrollmentSheet& sheet() const { return sheet_; }
    // What the button does.
    void pressButton();

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void close();

    ProximityEnrollmentSheet sheet_;
    std::function<void()> next_;
};

}  // namespace platform::proximityenrollment

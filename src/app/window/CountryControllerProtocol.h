#pragma once
// What the window controller asks of the country pane (identifier
// "CountryController"): Escape pressed on it toggles its screen-reader
// training instead of reaching the pane. Main thread.

namespace platform::ui {
class Responder;
}

class CountryControllerProtocol {
public:
    virtual ~CountryControllerProtocol() = default;
    virtual void toggleNarrexTraining(platform::ui::Responder& sender) = 0;
};

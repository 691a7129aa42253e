#pragma once
// What the demonstration shows: a grey shield window on every screen and,
// centred on the main screen above them, a setup-style window holding an
// onboarding template pane (title, body, icon, privacy link, Learn More)
// with a table of networks and the four navigation buttons.

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Application;
class OnboardingTemplateContainer;
class OnboardingTemplateView;
class TableView;
class Window;
}  // namespace platform::ui

class NetworkList;

class DemoScene {
public:
    explicit DemoScene(platform::ui::Application& app);
    ~DemoScene();

    void build();
    // Where things are, for the end-to-end test: the screens, the setup
    // window, and the title's frame on its screen (JSON).
    std::string describe() const;

private:
    void makeShields();
    void makeSetupWindow();

    platform::ui::Application& app_;
    std::vector<std::shared_ptr<platform::ui::Window>> shields_;
    std::shared_ptr<platform::ui::Window> setupWindow_;
    std::shared_ptr<platform::ui::OnboardingTemplateContainer> container_;
    std::shared_ptr<platform::ui::OnboardingTemplateView> pane_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<NetworkList> networks_;
};

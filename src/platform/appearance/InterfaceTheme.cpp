#include "platform/appearance/InterfaceTheme.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"

namespace platform::appearance {
namespace {

Preferences globalDomain() { return Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any); }

void applyAppearance(ui::Appearance appearance) {
    if (ui::Application* application = ui::Application::current()) application->appearance.set(appearance);
}

ui::Appearance storedAppearance() {
    if (InterfaceTheme::switchesAutomatically()) return ui::Appearance::Light;
    return InterfaceTheme::theme() == InterfaceTheme::kDark ? ui::Appearance::Dark : ui::Appearance::Light;
}

void changed(bool notify) {
    InterfaceTheme::apply();
    if (notify) NotificationCenter::defaultCenter().post(InterfaceTheme::kThemeChangedNotification);
}

}  // namespace

int InterfaceTheme::theme() { return globalDomain().stringValue(kStyleKey).value_or("") == "Dark" ? kDark : kLight; }

bool InterfaceTheme::switchesAutomatically() { return globalDomain().boolValue(kSwitchesAutomaticallyKey).value_or(false); }

bool InterfaceTheme::setTheme(int theme, bool notify) {
    Preferences preferences = globalDomain();
    preferences.set(kStyleKey, theme == kDark ? Value("Dark") : Value());
    const bool stored = preferences.synchronize();
    changed(notify);
    return stored;
}

bool InterfaceTheme::setSwitchesAutomatically(bool automatic, bool notify) {
    Preferences preferences = globalDomain();
    preferences.set(kSwitchesAutomaticallyKey, Value(automatic));
    const bool stored = preferences.synchronize();
    changed(notify);
    return stored;
}

void InterfaceTheme::apply() {
    const ui::Appearance appearance = storedAppearance();
    if (RunLoop::isMainThread())
        applyAppearance(appearance);
    else
        DispatchQueue::main()->async([appearance] { applyAppearance(appearance); });
}

}  // namespace platform::appearance

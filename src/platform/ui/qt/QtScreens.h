#pragma once
// The toolkit's screens as Qt reports them (a real display, Xvfb, or the
// offscreen platform with its configuration file), kept in step as screens
// come, go or change. The primary screen comes first (it is the main
// screen); display numbers count from 1 in that order; the UUID
// of a display is derived from its name, so it stays the same between runs.

#include <QObject>

class QScreen;

namespace platform::ui {
class Application;
}

namespace platform::ui::qt {

class QtScreens : public QObject {
public:
    explicit QtScreens(Application& app);
    // Copies Qt's screens into the application now.
    void adopt();

private:
    void watch(QScreen* screen);
    Application& app_;
};

}  // namespace platform::ui::qt

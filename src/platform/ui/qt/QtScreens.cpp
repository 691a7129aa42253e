/*
 * Rebuilds the application's screen list from Qt's whenever a screen is added, removed or resized,
 * or the primary one changes. The constructor only connects the signals, so adopt() must be called
 * once for the first list. Each adopt() replaces the whole list with new Screen objects.
 */
#include "platform/ui/qt/QtScreens.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/qt/QtConvert.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>

#include <fmt/format.h>

namespace platform::ui::qt {
namespace {

// The first 32 of the hash's 64 hex digits are grouped 8-4-4-4-12. Positions 12 and 16 open the
// third and fourth groups, where a UUID holds its version and variant.
std::string uuidFor(const QString& name) {
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    std::string hex = hash.toHex().toUpper().toStdString().substr(0, 32);
    hex[12] = '5';  // a name-based identifier
    hex[16] = '8';
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4), hex.substr(16, 4),
                       hex.substr(20, 12));
}

}  // namespace

QtScreens::QtScreens(Application& app) : app_(app) {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) return;
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(gui, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        adopt();
    });
    QObject::connect(gui, &QGuiApplication::screenRemoved, this, [this](QScreen*) { adopt(); });
    QObject::connect(gui, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { adopt(); });
}

void QtScreens::watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { adopt(); });
}

void QtScreens::adopt() {
    std::vector<std::shared_ptr<Screen>> screens;
    const auto qtScreens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Counting restarts on each call, so a screen's number can change when another comes or goes,
    // while its UUID follows its name.
    std::uint32_t number = 1;
    // The primary screen first: it is the main screen of the toolkit.
    auto add = [&](QScreen* s) {
        const QRect g = s->geometry();
        screens.push_back(std::make_shared<Screen>(toStdString(s->name()), Rect(g.x(), g.y(), g.width(), g.height()),
                                                   number++, uuidFor(s->name()), s->devicePixelRatio()));
    };
    // Qt has no primary screen when it has no screens; the list is then empty.
    if (primary) add(primary);
    for (QScreen* s : qtScreens)
        if (s != primary) add(s);
    app_.setScreens(std::move(screens));
}

}  // namespace platform::ui::qt

// The floor of the start-up benchmark: the least a Qt program does to show one
// window. It shows a full-screen window with one line of text, prints
// "exposed" once the window is first exposed, then writes its picture to
// $ARVENEL_SNAPSHOT_DIR/floor-screen-1.png, as the setup application writes
// its first picture, and quits.

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstExpose : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            seen_ = true;
            std::fputs("exposed\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, [] {
                if (const char* folder = std::getenv("ARVENEL_SNAPSHOT_DIR"))
                    QApplication::topLevelWidgets().front()->grab().save(QString::fromLocal8Bit(folder) +
                                                                         "/floor-screen-1.png");
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstExpose firstExpose;
    application.installEventFilter(&firstExpose);
    QLabel window("Welcome");
    window.setAlignment(Qt::AlignCenter);
    window.setGeometry(application.primaryScreen()->geometry());
    window.show();
    return application.exec();
}

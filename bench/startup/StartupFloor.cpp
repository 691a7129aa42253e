// The floor of the start-up benchmark: the least a Qt program does to show one
// window. It shows a full-screen window with one line of text, writes its
// picture to $ARVENEL_SNAPSHOT_DIR/floor-screen-1.png once the window is
// drawn, as the setup application writes its first picture, and quits.

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window("Welcome");
    window.setAlignment(Qt::AlignCenter);
    window.setGeometry(application.primaryScreen()->geometry());
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        if (const char* folder = std::getenv("ARVENEL_SNAPSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(folder) + "/floor-screen-1.png");
        QApplication::quit();
    });
    return application.exec();
}

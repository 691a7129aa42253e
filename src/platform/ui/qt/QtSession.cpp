#include "platform/ui/qt/QtSession.h"

#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/PictureBuffers.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/qt/ScaledBitmaps.h"

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/SpareTime.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace platform::ui::qt {

namespace {

// How long, from its start, the configuration read begun ahead is waited for.
constexpr auto kFontConfigurationWait = std::chrono::milliseconds(100);

// The read begun by readFontConfigurationAhead(), if one was. Made once and
// never freed: fontconfig's configuration is the process's one, and the
// reading thread may still run while the process ends.
struct FontConfigurationRead {
    std::shared_ptr<BoundedWait> finished = BoundedWait::make(kFontConfigurationWait);
};

FontConfigurationRead*& fontConfigurationRead() {
    static FontConfigurationRead* read = nullptr;
    return read;
}

void* readFontConfiguration(void* read) {
    FcInit();
    static_cast<FontConfigurationRead*>(read)->finished->signal();
    return nullptr;
}

// A text of the first windows' kind: measuring it makes the font's engine
// and shapes with it, as the first real measure would.
const QString kWarmingText = QStringLiteral("Hello 01:23");

}  // namespace

struct QtSession::Impl {
    std::unique_ptr<QApplication> ownApplication;
    std::unique_ptr<QtPresenter> presenter;
    std::thread fontLoader;
    // Whether the session still stands, for work left in SpareTime.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

QtSession::QtSession(int& argc, char** argv, Application& app) : impl_(std::make_unique<Impl>()) {
    if (!QApplication::instance()) impl_->ownApplication = std::make_unique<QApplication>(argc, argv);
    impl_->presenter = std::make_unique<QtPresenter>(app);
}

QtSession::~QtSession() {
    impl_->alive->store(false);
    if (impl_->fontLoader.joinable()) impl_->fontLoader.join();
    impl_->presenter.reset();
    impl_->ownApplication.reset();
}

void QtSession::readFontConfigurationAhead() {
    auto& read = fontConfigurationRead();
    if (read) return;
    auto made = std::make_unique<FontConfigurationRead>();
    // The lowest priority from the thread's first instruction: made at the
    // window thread's usual one, the thread took that thread's processor
    // for milliseconds while Qt started.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
    sched_param priority{};
    pthread_attr_setschedparam(&attributes, &priority);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, readFontConfiguration, made.get()) == 0) read = made.release();
    // Else Qt reads the configuration itself when the database is filled.
    pthread_attr_destroy(&attributes);
}

void QtSession::loadFontsAhead(std::vector<Font> firstFonts) {
    if (impl_->fontLoader.joinable()) return;
    auto filled = std::make_shared<std::atomic<bool>>(false);
    // Filling the database (fontconfig reads its configuration and every
    // font's description) is most of the first text measure's time. Qt
    // guards the database with a lock of its own: a measure that comes
    // before the fill is done waits for it, as it would have made it.
    std::shared_ptr<BoundedWait> read;
    if (auto* begun = fontConfigurationRead()) read = begun->finished;
    impl_->fontLoader = std::thread([read = std::move(read), filled] {
        // A machine too busy to give the low-priority read its time has the
        // fill (and Qt) read the configuration at the usual priority.
        if (read) read->wait();
        QFontDatabase::families();
        filled->store(true);
        // A main thread already blocked in a wait warms the fonts there.
        SpareTime::nudge();
    });
    // Only once the database is filled: a load before would wait for the
    // fill on the main thread. One task a font, so that an answer the main
    // thread waits for is taken after one font's load at most.
    for (const Font& font : firstFonts) {
        SpareTime::add([filled, alive = impl_->alive] { return filled->load() && alive->load(); },
                       [font] { QFontMetricsF(toQFont(font)).horizontalAdvance(kWarmingText); });
    }
}

std::function<void(const Image&, Size)> QtSession::bitmapPreparer() {
    return [bitmaps = impl_->presenter->scaledBitmaps()](const Image& image, Size size) {
        bitmaps->prepare(image, size);
    };
}

int QtSession::exec() { return QApplication::exec(); }

void QtSession::quit(int status) { QCoreApplication::exit(status); }

void QtSession::update() { impl_->presenter->update(); }

std::vector<std::string> QtSession::writeScreenImages(const std::string& directory, const std::string& prefix) {
    return impl_->presenter->writeScreenImages(directory, prefix);
}

std::function<std::vector<std::string>(const std::string&, const std::string&)> QtSession::captureScreenImages() {
    return [pictures = impl_->presenter->composeScreens(), buffers = impl_->presenter->pictureBuffers()](
               const std::string& directory, const std::string& prefix) mutable {
        auto written = QtPresenter::writePictures(pictures, directory, prefix);
        buffers->giveBack(std::move(pictures));
        pictures.clear();
        return written;
    };
}

std::vector<std::string> QtSession::writeDisplayImages(const std::string& directory, const std::string& prefix) {
    return impl_->presenter->writeDisplayImages(directory, prefix);
}

std::string QtSession::platformName() const { return toStdString(QGuiApplication::platformName()); }

}  // namespace platform::ui::qt

#include "platform/ui/qt/QtSession.h"

#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/PictureBuffers.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/qt/ScaledBitmaps.h"

#include <QApplication>
#include <QFontDatabase>

#include <thread>

namespace platform::ui::qt {

struct QtSession::Impl {
    std::unique_ptr<QApplication> ownApplication;
    std::unique_ptr<QtPresenter> presenter;
    std::thread fontLoader;
};

QtSession::QtSession(int& argc, char** argv, Application& app) : impl_(std::make_unique<Impl>()) {
    if (!QApplication::instance()) impl_->ownApplication = std::make_unique<QApplication>(argc, argv);
    impl_->presenter = std::make_unique<QtPresenter>(app);
}

QtSession::~QtSession() {
    if (impl_->fontLoader.joinable()) impl_->fontLoader.join();
    impl_->presenter.reset();
    impl_->ownApplication.reset();
}

void QtSession::loadFontsAhead() {
    if (impl_->fontLoader.joinable()) return;
    // Filling the database (fontconfig reads its configuration and every
    // font's description) is most of the first text measure's time. Qt
    // guards the database with a lock of its own: a measure that comes
    // before the fill is done waits for it, as it would have made it.
    impl_->fontLoader = std::thread([] { QFontDatabase::families(); });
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

void QtSession::whenFirstFrameShown(std::function<void()> shown) {
    impl_->presenter->whenFirstFrameShown(std::move(shown));
}

std::vector<std::string> QtSession::writeDisplayImages(const std::string& directory, const std::string& prefix) {
    return impl_->presenter->writeDisplayImages(directory, prefix);
}

std::string QtSession::platformName() const { return toStdString(QGuiApplication::platformName()); }

}  // namespace platform::ui::qt

/*
 * Holds the process's one picture service behind a mutex, creating the default when it is asked
 * for and none is installed.
 */
#include "platform/loginwindow/DesktopPictureService.h"

#include "platform/loginwindow/GeneratedDesktopPictures.h"

#include <mutex>

namespace platform::loginwindow {

namespace {

std::mutex& serviceMutex() {
    // Left allocated so that threads or static destructors still running at exit can use it.
    static std::mutex* mutex = new std::mutex();  // never destroyed
    return *mutex;
}

std::shared_ptr<DesktopPictureService>& installed() {
    static auto* service = new std::shared_ptr<DesktopPictureService>();  // never destroyed
    return *service;
}

}  // namespace

std::shared_ptr<DesktopPictureService> DesktopPictureService::shared() {
    std::lock_guard lock(serviceMutex());
    auto& service = installed();
    if (!service) service = std::make_shared<GeneratedDesktopPictures>();
    return service;
}

void DesktopPictureService::install(std::shared_ptr<DesktopPictureService> service) {
    std::lock_guard lock(serviceMutex());
    // Callers that already hold the previous service keep it alive through their own pointer.
    installed() = std::move(service);
}

}  // namespace platform::loginwindow

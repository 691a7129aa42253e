# Third-party libraries, all from Debian's -dev packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# Qt 6 Widgets: only platform/ui/qt (the presenter and the rendering service) uses it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
# The message bus (platform/ipc and the services' main()s only).
find_package(sdbus-c++ REQUIRED)
# Password verifiers (yescrypt) of the stand-in directory.
pkg_check_modules(LIBCRYPT REQUIRED IMPORTED_TARGET libcrypt)
# Locale identifiers, display names, likely subtags, region containment, time
# formatting (the locale stand-ins).
find_package(ICU REQUIRED COMPONENTS uc i18n)
# HTTPS downloads and product registration.
find_package(CURL REQUIRED)
if(ARVENEL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
include(GoogleTest)

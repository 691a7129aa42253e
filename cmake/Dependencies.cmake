# Third-party libraries, all from Debian's -dev packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
# pugixml, OpenSSL's libcrypto and libcrypt (below) are linked in from their
# archives: every shared library a program needs is mapped, relocated and
# bound before its main, and these three cost the setup application some two
# milliseconds of every start; linked in, only the parts used come along.
find_package(pugixml REQUIRED)
set_target_properties(pugixml::pugixml PROPERTIES INTERFACE_LINK_LIBRARIES pugixml::static)
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
# Qt 6 Widgets: only platform/ui/qt (the presenter and the rendering service) uses it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
# fontconfig, which Qt's font database reads on Linux: the presenter begins
# reading its configuration before Qt starts.
pkg_check_modules(Fontconfig REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
# The message bus (platform/ipc and the services' main()s only).
find_package(sdbus-c++ REQUIRED)
# Password verifiers (yescrypt) of the stand-in directory, from the archive.
find_library(LIBCRYPT_ARCHIVE libcrypt.a REQUIRED)
add_library(Libcrypt::Libcrypt STATIC IMPORTED)
set_target_properties(Libcrypt::Libcrypt PROPERTIES IMPORTED_LOCATION ${LIBCRYPT_ARCHIVE})
# Locale identifiers, display names, likely subtags, region containment, time
# formatting (the locale stand-ins).
find_package(ICU REQUIRED COMPONENTS uc i18n)
# HTTPS downloads and product registration.
find_package(CURL REQUIRED)
if(ARVENEL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
include(GoogleTest)

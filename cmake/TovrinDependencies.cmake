# Every outside library is found here, once.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
pkg_check_modules(MOUNT REQUIRED IMPORTED_TARGET mount)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets DBus)
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia MultimediaWidgets)
find_package(Qt6 6.4 REQUIRED COMPONENTS Pdf)  # qt6-pdf-dev
find_package(Qt6 6.4 REQUIRED COMPONENTS Network PdfWidgets WebEngineCore WebEngineWidgets)  # qt6-webengine-dev
find_package(Qt6 6.4 REQUIRED COMPONENTS Quick)  # qt6-declarative-dev: the web page's software composition
find_package(ZLIB REQUIRED)
find_package(LibXml2 2.9 REQUIRED)  # libxml2-dev: the HTML outline's forgiving parser and XPath
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx sphinxbase)
# Debian's sphinxbase.pc names /usr/include/sphinxbase, which the package does
# not ship; CMake refuses an imported target with a missing include folder.
get_target_property(tovrin_sphinx_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
set(tovrin_sphinx_existing "")
foreach(dir IN LISTS tovrin_sphinx_includes)
    if(EXISTS "${dir}")
        list(APPEND tovrin_sphinx_existing "${dir}")
    endif()
endforeach()
set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${tovrin_sphinx_existing}")
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
# Scaling and filter graphs (frame pictures, tone mapping), apart from the
# demuxing and decoding most components need.
pkg_check_modules(FFMPEG_PICTURE REQUIRED IMPORTED_TARGET libswscale libavfilter)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
# The EXIF capture date of pictures.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
# The upright estimate: Tesseract for text lines, OpenCV's cascades for faces.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc objdetect)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
if(TOVRIN_WITH_LIBTORCH)
    find_package(Torch REQUIRED)  # Debian libtorch-dev ships TorchConfig.cmake
endif()

if(TOVRIN_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(TOVRIN_BUILD_TESTS OR TOVRIN_BUILD_BENCHMARKS)
    # QSignalSpy, QTest input and QAbstractItemModelTester for the UI tests;
    # the window benchmarks drive widgets with it too.
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    # QtTest defines QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR (QFINDTESTDATA's
    # absolute paths) on every user. No test of ours reads them, and a path that
    # differs in every clone keeps ccache from serving those sources to a new one.
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()
if(TOVRIN_BUILD_TESTS)
    include(GoogleTest)
endif()
if(TOVRIN_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

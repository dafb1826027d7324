#pragma once
// The application object of the targets whose readers are Qt plugins (image
// formats): the plugins are found through the application's library paths.
//
//   TOVRIN_FUZZ_QT_APPLICATION()  // once in the target, outside any namespace

#include <QCoreApplication>

#define TOVRIN_FUZZ_QT_APPLICATION()                                \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { \
        static QCoreApplication application(*argc, *argv);          \
        return 0;                                                   \
    }

#pragma once
// What Qt WebEngine needs of a process before its QApplication exists, set
// without loading Qt WebEngine: a process that never shows a web page maps
// none of Chromium, and one that does finds everything in place when the
// isolated web page starts it.
//
//   int main(int argc, char** argv) {
//       prepareIsolatedWebEngine();
//       QApplication app(argc, argv);
//
// QtCore only. Main thread, best before any other thread starts (it sets
// environment variables).

namespace tovrin {

// Sets, once (later calls do nothing): the shared OpenGL contexts Qt
// WebEngine composes into (Qt::AA_ShareOpenGLContexts, so the application
// makes the global share context; only while no application exists yet);
// no GPU process on a platform without a display (offscreen, minimal:
// "--disable-gpu" added to QTWEBENGINE_CHROMIUM_FLAGS); and, as root, no
// sandbox (QTWEBENGINE_DISABLE_SANDBOX=1), since Chromium refuses to start
// its sandbox as root and ends the process instead. The two variables count
// until Qt WebEngine starts.
void prepareIsolatedWebEngine();

}  // namespace tovrin

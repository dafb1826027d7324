#pragma once
// The desktop entry "tovrin.desktop" (share/applications): how the desktop
// opens files and folders with Tovrin ("Exec=tovrin %U"), the kinds it
// offers Tovrin for (folders and the audio, video, image and document types
// the library opens), and the two actions that stand in for the other
// platform's Services entries, "open-folder" (`tovrin --open %U`) and
// "transcribe-once" (`tovrin --transcribe-once %U`). `tovrin
// --print-desktop-file` prints it; the install step writes it.
//
//   std::string entry = tovrinDesktopFile();
//
// Pure; any thread.

#include <string>
#include <vector>

namespace tovrin {

// The MIME types of the kinds the library opens, sorted, without repeats.
std::vector<std::string> tovrinDesktopMimeTypes();
std::string tovrinDesktopFile();

}  // namespace tovrin

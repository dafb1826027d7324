#pragma once
// The one way to find the support folder under which every database and small
// state file lives: "$XDG_DATA_HOME/Tovrin" (default "~/.local/share/Tovrin").
// On the way it moves the folder of the product's former name, "Quillbay",
// into place, once and only while "Tovrin" is absent; a failed move is
// reported ("Migration Incomplete") and leaves both folders as they were.
//
//   std::error_code error;
//   auto dir = appSupportDirectory(true, error);
//   if (error) ...   // data folder not found, or the support folder not created
//
// Any thread may call.

#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/file_operations.h"

#include <filesystem>
#include <system_error>

namespace tovrin {

inline constexpr const char* kSupportFolderName = "Tovrin";
inline constexpr const char* kLegacySupportFolderName = "Quillbay";

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the
// home folder from the password database when HOME is unset). With create the
// folder is made (mode 0700) when missing. Fails when no home folder is known.
std::filesystem::path userDataDirectory(bool create, std::error_code& error,
                                        const FileOperations& files = *FileOperations::system());

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the home
// folder from the password database when HOME is unset); nothing is created.
// Fails when no home folder is known.
std::filesystem::path userConfigDirectory(std::error_code& error);

// The support folder; with create it exists on success. On error the result is empty.
std::filesystem::path appSupportDirectory(bool create, std::error_code& error,
                                          const FileOperations& files = *FileOperations::system(),
                                          TovrinDiagnosticRouter& router = TovrinDiagnosticRouter::shared());

}  // namespace tovrin

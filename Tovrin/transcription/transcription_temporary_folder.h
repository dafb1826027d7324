#pragma once
// The engine's private folder for chunk files is the process's private
// runtime folder (Tovrin/core/private_runtime_folder.h), under the name the
// engine has always used.
//
//   auto folder = TranscriptionTemporaryFolder::privateFolder();   // throws
//   auto path = TranscriptionTemporaryFolder::createFile(folder, "tovrin-transcription-", "m4a");

#include "Tovrin/core/private_runtime_folder.h"

namespace tovrin {

using TranscriptionTemporaryFolderError = PrivateRuntimeFolderError;
namespace TranscriptionTemporaryFolder = PrivateRuntimeFolder;

}  // namespace tovrin

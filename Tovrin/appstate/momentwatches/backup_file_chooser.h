#pragma once
// How the application state asks where a backup goes and which backup to
// read: the window shows a modeless file dialog (QFileDialog::open() with
// the JSON filter below, the proposed name preset with selectFile for a
// save, one existing file for an open) and answers once; tests and tools
// install one that answers with a fixed file.
//
//   class Dialog : public BackupFileChooser { ... done(path); ... };
//   state.watches().setBackupFileChooser(std::make_shared<Dialog>());
//   state.watches().exportMomentWatchBackup();   // a chosen file is written, a cancel changes nothing
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovrin {

class BackupFileChooser {
public:
    static constexpr const char* kFilter = "JSON (*.json)";

    // The chosen file, or none when the user cancelled.
    using Done = std::function<void(std::optional<std::filesystem::path> file)>;

    virtual ~BackupFileChooser() = default;
    // Where to save, the name field preset to proposedName; without blocking,
    // done runs once on the main thread.
    virtual void chooseSaveLocation(const std::string& proposedName, Done done) = 0;
    // One JSON file to read; the same way.
    virtual void chooseFileToOpen(Done done) = 0;
};

}  // namespace tovrin

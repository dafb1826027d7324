#pragma once
// The Moment Watch backup's file choices as Qt dialogs: a save dialog for a
// JSON file with the proposed name preset (Qt asks before replacing a file),
// and an open dialog for one existing JSON file. Both are shown with open()
// over the given window, else over the window that asks, so nothing blocks
// while the user decides; each answers once when it closes and then deletes
// itself. They open where FileDialogFolders says for backups. The non-native
// Qt dialog, as every dialog of the application. Main thread.
//
//   state.watches().setBackupFileChooser(std::make_shared<MomentWatchBackupDialogs>(nullptr, folders));

#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace tovrin {

class MomentWatchBackupDialogs final : public BackupFileChooser {
public:
    explicit MomentWatchBackupDialogs(QWidget* parent = nullptr, std::shared_ptr<const FileDialogFolders> folders = {});

    void chooseSaveLocation(const std::string& proposedName, Done done) override;
    void chooseFileToOpen(Done done) override;

    // The configured dialogs, not yet shown; owned by their parent (or the caller without one).
    static QFileDialog* makeSaveDialog(const std::string& proposedName, QWidget* parent = nullptr);
    static QFileDialog* makeOpenDialog(QWidget* parent = nullptr);

private:
    void show(QFileDialog* dialog, Done done) const;

    QPointer<QWidget> m_parent;
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin

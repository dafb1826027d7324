#pragma once
// The reference image of Visual Search, asked with a Qt dialog: modeless
// (open()), one existing file, image types only, the state's message as its
// title and "Use Image" on the accept button; over the given window, else
// over the window that asks, opened where FileDialogFolders says for
// reference images. Main thread.
//
//   state.search().setImageFileChooser(std::make_shared<NativeImageFileChooser>(nullptr, folders));

#include "Tovrin/appstate/search/image_file_chooser.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovrin {

class NativeImageFileChooser final : public ImageFileChooser {
public:
    explicit NativeImageFileChooser(QWidget* parent = nullptr, std::shared_ptr<const FileDialogFolders> folders = {});
    // Shows the dialog and returns; done runs once when it closes (none when
    // dismissed), and the dialog deletes itself.
    void chooseImage(Done done) override;

    // The configured dialog, not yet shown.
    static QFileDialog* makeDialog(QWidget* parent);

private:
    QPointer<QWidget> m_parent;
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin

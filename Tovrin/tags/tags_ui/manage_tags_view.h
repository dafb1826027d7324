#pragma once
// The Manage Tags sheet, fixed at 520 × 440: the title and the filter field,
// the tag table (name, files, Moments, folders), the empty text, the menu of
// unavailable files, the tag controller's message, and the footer with
// "Backup", the selected tag's "Rename…", "Delete…" and show-files control,
// and "Done". The rename, delete and restore alerts open window-modal, one
// at a time. Everything the sheet knows and does is its ManageTagsViewModel.
//
//   auto* sheet = new ManageTagsView(tags, tagController, window);
//   sheet->open();          // the first showing loads and checks the tagged files
//
// The whole sheet is disabled while the tag controller is busy. Main thread only.

#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace tovrin {

class ManageTagsView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 440;

    ManageTagsView(TagsModel& tagsArea, UserTagController& tagController, QWidget* parent = nullptr);
    ~ManageTagsView() override;

    ManageTagsViewModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }
    // The alerts while they are open, else null.
    QInputDialog* renameAlert() const { return m_renameAlert; }
    QMessageBox* deleteAlert() const { return m_deleteAlert; }
    QMessageBox* restoreAlert() const { return m_restoreAlert; }
    // The table's context menu for a row (not shown); null where there is none.
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent = nullptr);

    void reject() override;  // Escape is "Done"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshUnavailable();
    void refreshShowFiles();
    void refreshAlerts();
    void tableSelectionChanged();
    void selectModelSelection();

    ManageTagsViewModel* m_model;
    QWidget* m_stack = nullptr;
    QLineEdit* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_unavailable = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_showFiles = nullptr;
    QPushButton* m_done = nullptr;
    QPointer<QInputDialog> m_renameAlert;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_restoreAlert;
    std::optional<ShowFilesControl> m_shownControl;
    std::vector<UserTagUnavailable> m_shownUnavailable;
    bool m_selecting = false;
    bool m_rowsChanging = false;
    bool m_opened = false;
};

}  // namespace tovrin

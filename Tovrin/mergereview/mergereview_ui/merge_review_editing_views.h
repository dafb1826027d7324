#pragma once
// The editing parts of the merge review sheet, thin over the review model:
// the output settings' pickers and note, the timing tails, the entry and
// image rows, the entries list (drags within a section, the rows' menu, the
// Delete key) and the arrangement rows with the selection commands. Every
// text and enabled state is the model's; the widgets only show them and
// send the model's commands. Each view follows the model it is given on
// refresh(). Main thread only.
//
//   auto* settings = new MergeOutputSettingsView;
//   settings->refresh(review);          // after every change of the review

#include "Tovrin/mergereview/merge_review_model.h"
#include "Tovrin/mergereview/mergereview_ui/merge_detail_panel_views.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace tovrin {

class Probe;

class ElidingLabel;
class MediaMomentThumbnailView;

// The pickers in one row ("Behavior", "Output", "Canvas") and the
// video-audio note under them. Choosing the shown value sends nothing.
class MergeOutputSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit MergeOutputSettingsView(QWidget* parent = nullptr);
    void refresh(MergeReviewModel& review);
    // The picker's pop-up, null while it is absent.
    QComboBox* picker(MergeReviewModel::PickerKind kind) const;

private:
    QPointer<MergeReviewModel> m_review;
    std::map<MergeReviewModel::PickerKind, QWidget*> m_holders;
    std::map<MergeReviewModel::PickerKind, QComboBox*> m_pickers;
    QLabel* m_note = nullptr;
};

// The black or silent tail under the output settings.
class MergeTailsView final : public QWidget {
    Q_OBJECT
public:
    explicit MergeTailsView(QWidget* parent = nullptr);
    void refresh(const MergeReviewModel& review);

private:
    QLabel* m_black = nullptr;
    QLabel* m_silent = nullptr;
};

// One timed or image row, laid out as its kind says; the remove button
// sends the model's removeEntry.
class MergeEntryRowView final : public QWidget {
    Q_OBJECT
public:
    MergeEntryRowView(MergePreviewThumbnails thumbnails, QWidget* parent = nullptr);
    void show(MergeReviewModel& review, const MergeReviewModel::RowPresentation& row);
    const MergeReviewModel::RowPresentation& presentation() const { return m_row; }
    static constexpr int kHeight = 72;

private:
    void build(MergeReviewModel::ListRow::Kind kind);

    MergePreviewThumbnails m_thumbnails;
    QPointer<MergeReviewModel> m_review;
    MergeReviewModel::RowPresentation m_row;
    bool m_built = false;
    QLabel* m_number = nullptr;
    QWidget* m_tilePlace = nullptr;
    MediaMomentThumbnailView* m_tile = nullptr;
    ElidingLabel* m_title = nullptr;
    QLabel* m_kindLine = nullptr;
    QLabel* m_rangeLine = nullptr;
    QLabel* m_treatment = nullptr;
    QLabel* m_duration = nullptr;
    QPushButton* m_remove = nullptr;
};

// The entries list: rows (and section headings) of a keyed model whose
// items carry row widgets. A drag moves the dragged rows within their
// section by the model's moveRows; a drop in another section is refused.
// Delete and Backspace remove the selection; the context menu is the row's.
class MergeEntriesList final : public QListView {
    Q_OBJECT
public:
    static constexpr char kRowsMimeType[] = "application/x-tovrin-merge-review-rows";

    explicit MergeEntriesList(QWidget* parent = nullptr);
    ~MergeEntriesList() override;
    void setReview(MergeReviewModel* review) { m_review = review; }
    // Rows made from now on show tiles from these (the shown ones are made afresh).
    void setThumbnails(MergePreviewThumbnails thumbnails) {
        m_thumbnails = thumbnails;
        m_views.clear();
    }
    // Shows the model's sections and the editor's selection.
    void refresh();
    // The row widget of an occurrence, null when it has no row.
    MergeEntryRowView* rowView(const Uuid& id) const;
    // The menu of a row, as its context menu shows it (the caller owns it).
    QMenu* entryMenu(const Uuid& rowID, QWidget* parent = nullptr);
    // The drag's payload for these view rows: this list's token, then the
    // rows. A drop takes only its own list's payload.
    QByteArray rowsPayload(const std::vector<int>& viewRows) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Headings are passed over by the keyboard and never selected.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    class Rows;
    bool isHeading(int row) const { return row >= 0 && row < static_cast<int>(m_rowIDs.size()) && !m_rowIDs[row]; }
    struct Section {
        MediaComposition::Role role = MediaComposition::Role::sequence;
        int first = 0;  // the view row of its first entry
        int end = 0;    // one past its last
    };
    // The section of an insertion point (a view row before which rows go).
    std::optional<int> sectionOfInsertion(int point) const;
    std::optional<int> sectionOfRow(int row) const;
    int insertionPoint(const QPoint& position) const;

    QPointer<MergeReviewModel> m_review;
    MergePreviewThumbnails m_thumbnails;
    std::unique_ptr<Rows> m_rows;
    std::vector<Section> m_sections;
    std::vector<std::optional<Uuid>> m_rowIDs;  // per view row; none for a heading
    std::map<Uuid, QPointer<MergeEntryRowView>> m_views;
    std::optional<QPoint> m_pressed;
    bool m_refreshing = false;
    QByteArray m_token = QByteArray::fromStdString(Uuid::random().string());
};

// "Arrangement" with the selection count, then the arrangement menu and
// the selection commands (edit, Duplicate, Remove, Preview).
class MergeArrangementView final : public QWidget {
    Q_OBJECT
public:
    // "merge.review.selection": the selection's count line ("1 selected"),
    // "none" without a selection: what a test waits for before it moves rows.
    static constexpr char kSelectionProbe[] = "merge.review.selection";
    // "merge.review.menu": "arrangement" or "preview" while that menu is
    // open, else "none": what a test waits for before it picks an item.
    static constexpr char kMenuProbe[] = "merge.review.menu";

    explicit MergeArrangementView(QWidget* parent = nullptr);
    void refresh(MergeReviewModel& review);
    // The arrangement menu, rebuilt from the review each time it opens.
    QMenu* arrangementMenu() const { return m_menu; }
    QMenu* previewMenu() const { return m_previewMenu; }
    // Rebuilds the arrangement menu now (it also does so when it opens).
    void rebuildMenu();

private:
    QPointer<MergeReviewModel> m_review;
    QLabel* m_count = nullptr;
    Probe* m_selectionProbe = nullptr;
    Probe* m_menuProbe = nullptr;
    QPushButton* m_sort = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_preview = nullptr;
    QMenu* m_previewMenu = nullptr;
    QAction* m_playEntry = nullptr;
    QAction* m_previewJoin = nullptr;
};

}  // namespace tovrin

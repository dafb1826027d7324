#pragma once
// What the search results pin to their bottom edge while matches are
// selected: a SelectionActionBar with the selection's summary and
// destination, and under it the progress of an export or a merge
// preparation, else the five selection actions (Play Selected, Export,
// Merge…, the export options, More Actions); after an export started from
// it, a link to the saved files and the service's note. Also the export
// options popover and the row context menu every result surface attaches.
//
//   auto* bar = new SearchSelectionBar(state, interaction);
//   bar->present(snapshot);                    // on every refresh of the results
//   QMenu* menu = bar->matchContextMenu(match, open, row);   // a row's context menu
//   menu->popup(globalPos);
//
// Main thread only.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/searchresults/export_options_popover.h"
#include "Tovrin/searchresults/model/search_results_model.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QPushButton;
class QSettings;
class QToolButton;

namespace tovrin {

class ExportResultLine;
class SelectionActionBar;

class SearchSelectionBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.selection-bar";
    static constexpr char kExportIdentifier[] = "transcript-search.export-moments";
    static constexpr char kOptionsIdentifier[] = "transcript-search.export-options-button";
    static constexpr char kCancelExportIdentifier[] = "transcript-search.cancel-export";
    static constexpr char kCancelMergeIdentifier[] = "transcript-search.cancel-merge-preparation";
    static constexpr char kProgressIdentifier[] = "transcript-search.export-progress";
    static constexpr char kSavedFilesIdentifier[] = "transcript-search.saved-files";
    static constexpr char kNoteIdentifier[] = "transcript-search.export-note";

    // exports: the state's clip export service and merge preparation when
    // null; settings: the state's user defaults when null (kept by the caller).
    SearchSelectionBar(AppStateAreas& state, SearchResultsInteraction& interaction,
                       std::shared_ptr<SearchSelectionExports> exports = nullptr, QSettings* settings = nullptr,
                       QWidget* parent = nullptr);
    ~SearchSelectionBar() override;

    // The results as the view shows them; the selected rows are the
    // displayed ones whose id is selected.
    void present(const SearchResultsSnapshot& snapshot);

    SelectionActionBar* bar() const { return m_bar; }
    const ClipExportOptions& exportOptions() const { return m_options; }
    void setExportOptions(const ClipExportOptions& options);
    const SearchSelectionSummary& summary() const { return m_summary; }
    const std::optional<std::string>& destinationLabel() const { return m_destinationLabel; }
    // The key of the destination lookup last started.
    const std::string& destinationKey() const { return m_destinationKey; }
    QMenu* moreActionsMenu() const { return m_moreMenu; }
    // The popover while shown (isShowingExportOptions), else null.
    ExportOptionsPopover* exportOptionsPopover() const { return m_popover; }
    void showExportOptions();
    SearchSelectionActions& actions() { return *m_actions; }
    // Whether the actions use their compact titles at the current width.
    bool usesCompactActions() const { return m_compact; }

    // A row's context menu (Play through open); empty menus have no actions.
    QMenu* matchContextMenu(const SearchMatch& match, std::function<void(const SearchMatch&)> open, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void restartDestination();
    void chooseActionTitles();
    std::vector<SearchMatch> selectedRows() const;

    AppStateAreas& m_state;
    SearchResultsInteraction& m_interaction;
    std::shared_ptr<SearchSelectionExports> m_exports;
    QSettings* m_settings;
    std::unique_ptr<SearchSelectionActions> m_actions;
    ClipExportOptions m_options;
    SearchResultsSnapshot m_snapshot;
    std::optional<std::set<std::string>> m_lastSelected;
    SearchSelectionSummary m_summary;
    std::optional<std::string> m_destinationLabel;
    std::string m_destinationKey;
    std::uint64_t m_destinationGeneration = 0;
    bool m_compact = false;
    std::string m_fullExportTitle;

    SelectionActionBar* m_bar;
    QWidget* m_exportingRow;
    QLabel* m_progressText;
    QPushButton* m_cancelExport;
    QWidget* m_mergeRow;
    QLabel* m_mergeText;
    QWidget* m_actionsRow;
    QPushButton* m_play;
    QPushButton* m_export;
    QPushButton* m_merge;
    QToolButton* m_optionsButton;
    QToolButton* m_moreButton;
    QMenu* m_moreMenu;
    ExportResultLine* m_outcome;
    QPointer<ExportOptionsPopover> m_popover;
};

}  // namespace tovrin

#pragma once
// The transcript panel's selection actions on widgets: the Play button of
// the action row, the bar under the selection summary (Tags…, Export,
// Merge…, the export options and More Actions, full or compact, whichever
// fits), the status row that takes the bar's place while an export runs,
// the result line beneath them once this panel exported,
// and the search bar's export options popover without its metadata choice. They draw TranscriptPanelActions and call
// it; the panel refreshes them when its state changes.
//
//   auto* bar = new TranscriptSelectionActionsView(actions, slot);
//   bar->refresh();                          // after any change of selection, options or service
//   playButton->refresh(actions);
//
// Main thread only.

#include "Tovrin/transcriptpanel/transcript_panel_actions.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace tovrin {

class ExportOptionsPopover;
class ExportResultLine;
class FirstFittingRow;
class Probe;

inline constexpr char kTranscriptPanelSelectionBarID[] = "transcript.panel.selection.bar";
inline constexpr char kTranscriptPanelExportID[] = "transcript.panel.selection.export";
inline constexpr char kTranscriptPanelExportOptionsButtonID[] = "transcript.panel.selection.options";
inline constexpr char kTranscriptPanelMoreActionsID[] = "transcript.panel.selection.more";
inline constexpr char kTranscriptPanelExportingID[] = "transcript.panel.exporting";
inline constexpr char kTranscriptPanelCancelExportID[] = "transcript.panel.exporting.cancel";
inline constexpr char kTranscriptPanelExportOptionsID[] = "transcript.panel.export-options";
// Beneath the bar after this panel exported: the saved files' link and the service's note.
inline constexpr char kTranscriptPanelExportResultID[] = "transcript.panel.export-result";
inline constexpr char kTranscriptPanelSavedFilesID[] = "transcript.panel.export-result.saved-files";
// Probes: the selected row count; the export's state ("exporting", "saved N",
// the service's note after "; ", or empty).
inline constexpr char kTranscriptPanelSelectedRowsProbeID[] = "transcript.panel.selected-rows";
inline constexpr char kTranscriptPanelExportStatusProbeID[] = "transcript.panel.export-status";

// The help texts with the shortcuts of the one table.
std::string transcriptExportHelp();
std::string transcriptMergeHelp();

class TranscriptPlayMomentsButton final : public QToolButton {
public:
    explicit TranscriptPlayMomentsButton(QWidget* parent = nullptr);
    // Shows what the actions offer now and captures its ranges for a press.
    void refresh(TranscriptPanelActions& actions);

private:
    TranscriptPanelActions* m_actions = nullptr;
    std::vector<ClipRange> m_ranges;
};

class TranscriptSelectionActionsView final : public QWidget {
public:
    // The actions outlive the view. shortcutScope: where Ctrl+E and
    // Ctrl+Shift+E act (the panel), none: this view.
    TranscriptSelectionActionsView(TranscriptPanelActions& actions, QWidget* parent, QWidget* shortcutScope = nullptr);

    void refresh();
    // The options changed here; the panel stores them and refreshes.
    std::function<void(const ClipExportOptions&)> onOptionsChange;
    // After Export or Merge… submitted (the result line may show).
    std::function<void()> onExported;

    FirstFittingRow* bar() const { return m_bar; }
    QWidget* statusRow() const { return m_status; }
    QLabel* progressLabel() const { return m_progressText; }
    QPushButton* cancelButton() const { return m_cancel; }
    ExportResultLine* resultLine() const { return m_result; }
    // The buttons of the variant shown.
    QToolButton* exportButton() const;
    QToolButton* mergeButton() const;
    QToolButton* tagsButton() const;
    QToolButton* optionsButton() const;
    QToolButton* moreButton() const;
    QShortcut* exportShortcut() const { return m_exportShortcut; }
    QShortcut* mergeShortcut() const { return m_mergeShortcut; }
    Probe* selectedRowsProbe() const { return m_selectedRowsProbe; }
    Probe* exportStatusProbe() const { return m_exportStatusProbe; }
    // The options popover while shown, else null.
    ExportOptionsPopover* optionsPopover() const { return m_popover; }
    void openOptions();
    void exportSelection(bool merged);

private:
    struct Variant {
        QWidget* row = nullptr;
        QToolButton* tags = nullptr;
        QToolButton* exportButton = nullptr;
        QToolButton* merge = nullptr;
        QToolButton* options = nullptr;
        QToolButton* more = nullptr;
    };
    Variant makeVariant(bool compact);
    const Variant& shown() const;

    TranscriptPanelActions& m_actions;
    FirstFittingRow* m_bar = nullptr;
    Variant m_full;
    Variant m_compact;
    QWidget* m_status = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    ExportResultLine* m_result = nullptr;
    QShortcut* m_exportShortcut = nullptr;
    QShortcut* m_mergeShortcut = nullptr;
    QPointer<ExportOptionsPopover> m_popover;
    Probe* m_selectedRowsProbe = nullptr;
    Probe* m_exportStatusProbe = nullptr;
};

}  // namespace tovrin

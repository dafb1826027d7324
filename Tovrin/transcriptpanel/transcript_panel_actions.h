#pragma once
// What the transcript panel does with its selected rows and matches, without
// widgets: the play list and the Play button, the selection bar's titles, the
// export request, the tag ranges, the copied texts, the status area that
// replaces the bar while an export runs, the destination label and the
// export options read once and written on every change.
//
//   TranscriptPanelActions actions(&model, QSettings());   // options from the stored preferences
//   actions.setHost({.onPlayMoments = ..., .exporter = &service, .onRequestMerge = ...});
//   TranscriptPlayButton play = actions.playButton();      // what the action row shows now
//   actions.togglePlayMoments(play.ranges);                // plays, or stops while playing
//   actions.exportSelection(false, altHeld);               // Export; true for Merge…
//
// Main thread only.

#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include <QFuture>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QSettings;

namespace tovrin {

// The Play button of the action row.
struct TranscriptPlayButton {
    static constexpr const char* kPlayTitle = "Play Moments";
    static constexpr const char* kStopTitle = "Stop";
    static constexpr const char* kStopHelp = "Stop playing matching transcript search hits";
    static constexpr const char* kPlaySelectedHelp = "Play the selected transcript rows in order";
    static constexpr const char* kPlayMatchesHelp = "Play all matching transcript search hits in order";
    bool shown = false;  // the host plays Moments
    std::string title;
    std::string symbol;  // "play.fill" or "stop.fill"
    std::string help;
    bool enabled = false;
    // What a press plays: captured when the row is drawn.
    std::vector<ClipRange> ranges;
    friend bool operator==(const TranscriptPlayButton&, const TranscriptPlayButton&) = default;
};
// Stop stays enabled while Moments play, whatever the selection or search:
// otherwise clearing the selection would leave the loop without a Stop.
TranscriptPlayButton transcriptPlayButton(bool hostPlays, bool isPlayingMoments, std::size_t selectedCount,
                                          std::vector<ClipRange> playRanges);
// The action row shows for matches or a selection, and while Moments play.
bool transcriptShowsActionRow(bool findShowsActionRow, bool isPlayingMoments);

// "Export 1 Moment", "Export 3 Moments"; compact: "Export".
std::string transcriptExportTitle(std::size_t rangeCount, bool compact);

// The selected rows' texts, untrimmed, in transcript order, one a line; empty for none.
std::string transcriptCopyText(const std::vector<TranscriptSegment>& segments, const std::set<std::int64_t>& selected);

// The row count's help: what a transcript copy holds now.
std::string transcriptRowCountHelp(std::size_t rowCount, std::optional<std::size_t> matchingRowCount);

// What the clip export service shows of itself.
struct TranscriptExportServiceState {
    bool isExporting = false;
    bool isCancelling = false;
    std::optional<std::string> progressText;
    std::vector<std::string> lastOutputURLs;
    std::optional<std::string> lastNote;
};

// The bar or, while an export runs, the status row; and the result line.
struct TranscriptExportStatus {
    static constexpr const char* kExportingText = "Exporting\u2026";
    static constexpr const char* kCancelTitle = "Cancel Export";
    static constexpr const char* kCancellingTitle = "Cancelling\u2026";
    bool showsBar = true;
    bool showsStatusRow = false;
    std::string progressText;
    std::string cancelTitle;
    bool cancelEnabled = false;
    // The result line: the saved files' link (their count) and the note.
    bool showsResult = false;
    std::size_t savedFileCount = 0;
    std::optional<std::string> note;
    bool noteIsError = false;
    friend bool operator==(const TranscriptExportStatus&, const TranscriptExportStatus&) = default;
};
// Without a service there is no status row and no result line.
TranscriptExportStatus transcriptExportStatus(const std::optional<TranscriptExportServiceState>& service,
                                              bool showsExportResult);

// What the panel asks of the clip export service; the application's form is over ClipExportService.
class TranscriptClipExporting {
public:
    virtual ~TranscriptClipExporting() = default;
    virtual TranscriptExportServiceState exportState() const = 0;
    virtual void exportRequest(const ClipExportRequest& request) = 0;
    virtual void cancel() = 0;
    virtual void revealLastOutputs() = 0;
};

// The host's side of the panel's actions; a missing one hides or disables what needs it.
struct TranscriptPanelActionHost {
    std::function<void(const std::vector<ClipRange>&)> onPlayMoments;
    std::function<void()> onStopMoments;
    bool isPlayingMoments = false;
    TranscriptClipExporting* exporter = nullptr;
    std::function<void(const ClipExportRequest&)> onRequestMerge;
    std::function<void(const std::vector<MomentInterval>&)> onTagRanges;
    std::function<QFuture<std::optional<std::string>>(bool merged)> clipDestinationName;
    // Where copies go: the clipboard's plain text.
    std::function<void(const std::string&)> setClipboardText;
    double mediaDuration = 0;
    // The file clips are cut from; none: the model's.
    std::optional<std::filesystem::path> mediaURL;
};

class TranscriptPanelActions final : public QObject {
public:
    // The options are read from defaults once, here. The model (none: no
    // rows and no file) outlives the actions or is replaced first.
    TranscriptPanelActions(TranscriptSidebarModel* model, const QSettings& defaults, QObject* parent = nullptr);
    void setModel(TranscriptSidebarModel* model);

    void setHost(TranscriptPanelActionHost host);
    const TranscriptPanelActionHost& host() const { return m_host; }
    void setPlayingMoments(bool playing) { m_host.isPlayingMoments = playing; }

    // The options; a change is written whole to defaults and the model's match ranges follow the padding.
    const ClipExportOptions& exportOptions() const { return m_options; }
    bool setExportOptions(const ClipExportOptions& options, QSettings& defaults);
    // Reads the options afresh: the host's defaults, given once the panel is made.
    void seedExportOptions(const QSettings& defaults);

    // The selected rows' Moments, else the matches'.
    std::vector<ClipRange> selectedRanges() const;
    std::vector<ClipRange> playRanges() const;
    TranscriptPlayButton playButton() const;
    bool showsActionRow() const;
    // Stops while playing; otherwise the rows take the keyboard and the ranges play.
    void togglePlayMoments(const std::vector<ClipRange>& ranges);

    // The selected rows as runs of neighbours, unpadded.
    std::vector<MomentInterval> tagRanges() const;
    void tagSelection();
    // Export (merged false) or Merge…: nothing without a service, a file or
    // ranges; otherwise the result line may show and the request goes to the
    // service, or (merged) to the host's merge review. The request made, if any.
    std::optional<ClipExportRequest> exportSelection(bool merged, bool forceAsk);
    std::optional<ClipExportRequest> exportRanges(std::vector<ClipRange> ranges, bool merged, bool forceAsk);
    bool showsExportResult() const { return m_showsResult; }
    // The selection changed: the result line belongs to the one exported.
    void selectionChanged() { m_showsResult = false; }
    TranscriptExportStatus exportStatus() const;

    // Copy Text of the selection; Copy Quote of these rows (nothing without a file or rows).
    std::string copyText();
    std::optional<std::string> copyQuote(const std::vector<TranscriptSegment>& rows);
    std::vector<TranscriptSegment> selectedRows() const;

    // The selection summary's destination label: unchanged without a service
    // or a selection; otherwise the host's name of the single clips'
    // destination, none without one. done after it was stored.
    const std::optional<std::string>& clipDestinationLabel() const { return m_destination; }
    void loadClipDestinationLabel(std::function<void()> done = {});

    std::optional<std::filesystem::path> mediaURL() const {
        if (m_host.mediaURL || !m_model) return m_host.mediaURL;
        return m_model->mediaURL();
    }

private:
    const std::set<std::int64_t>& selection() const;
    const std::vector<TranscriptSegment>& rows() const;

    TranscriptSidebarModel* m_model = nullptr;
    TranscriptPanelActionHost m_host;
    ClipExportOptions m_options;
    bool m_showsResult = false;
    std::optional<std::string> m_destination;
    std::uint64_t m_destinationGeneration = 0;
};

}  // namespace tovrin

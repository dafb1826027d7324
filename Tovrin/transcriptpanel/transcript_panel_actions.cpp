/*
 * Decides what the transcript panel's play, export, tag and copy controls show, and carries out
 * their presses through the host's callbacks and export service. The free functions at the top
 * derive texts and states from plain values; TranscriptPanelActions feeds them from the model, the
 * host and the export options. Padding and media duration are needed by the model too, for its
 * match ranges, so each method that changes the model, the host or the options passes both on
 * again.
 */
#include "Tovrin/transcriptpanel/transcript_panel_actions.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include <QPointer>
#include <QSettings>

#include <utility>

namespace tovrin {

TranscriptPlayButton transcriptPlayButton(bool hostPlays, bool isPlayingMoments, std::size_t selectedCount,
                                          std::vector<ClipRange> playRanges) {
    TranscriptPlayButton button;
    button.shown = hostPlays;
    // While Moments play the button is Stop and stays enabled even with no ranges left, so
    // playback can be ended after the selection or the search is gone.
    if (isPlayingMoments) {
        button.title = TranscriptPlayButton::kStopTitle;
        button.symbol = "stop.fill";
        button.help = TranscriptPlayButton::kStopHelp;
        button.enabled = true;
    } else {
        button.title = TranscriptPlayButton::kPlayTitle;
        button.symbol = "play.fill";
        button.help = selectedCount > 0 ? TranscriptPlayButton::kPlaySelectedHelp
                                        : TranscriptPlayButton::kPlayMatchesHelp;
        button.enabled = !playRanges.empty();
    }
    // Moved last, because the enabled state above still reads the list.
    button.ranges = std::move(playRanges);
    return button;
}

// Playback alone keeps the row up, since the Stop button sits in it.
bool transcriptShowsActionRow(bool findShowsActionRow, bool isPlayingMoments) {
    return findShowsActionRow || isPlayingMoments;
}

std::string transcriptExportTitle(std::size_t rangeCount, bool compact) {
    if (compact) return "Export";
    return "Export " + std::to_string(rangeCount) + " Moment" + (rangeCount == 1 ? "" : "s");
}

// The text follows the order of the segments, not the order of selecting. Selected ids without a
// segment add nothing.
std::string transcriptCopyText(const std::vector<TranscriptSegment>& segments, const std::set<std::int64_t>& selected) {
    std::string text;
    bool first = true;
    for (const TranscriptSegment& segment : segments) {
        if (!selected.contains(segment.index)) continue;
        // The flag, rather than a test for empty text, decides on the line break, so an empty
        // first row keeps its line: "" and "b" give "\nb".
        if (!std::exchange(first, false)) text += '\n';
        text += segment.text;
    }
    return text;
}

std::string transcriptRowCountHelp(std::size_t rowCount, std::optional<std::size_t> matchingRowCount) {
    if (matchingRowCount)
        return "Exporting " + std::to_string(*matchingRowCount) + " matching of " + std::to_string(rowCount) +
               " transcript rows";
    return std::to_string(rowCount) + " transcript rows";
}

// A running export comes first and hides the bar and any earlier result. Once idle, the service's
// files and note appear only if showsExportResult is set; otherwise the default status is
// returned, as it is without a service.
TranscriptExportStatus transcriptExportStatus(const std::optional<TranscriptExportServiceState>& service,
                                              bool showsExportResult) {
    TranscriptExportStatus status;
    if (!service) return status;
    if (service->isExporting) {
        status.showsBar = false;
        status.showsStatusRow = true;
        status.progressText = service->progressText.value_or(TranscriptExportStatus::kExportingText);
        status.cancelTitle =
            service->isCancelling ? TranscriptExportStatus::kCancellingTitle : TranscriptExportStatus::kCancelTitle;
        status.cancelEnabled = !service->isCancelling;
        return status;
    }
    if (!showsExportResult) return status;
    status.savedFileCount = service->lastOutputURLs.size();
    status.note = service->lastNote;
    // rfind with position 0 tests only the start: "Export failed: disk full" is an error, "Last
    // Export failed" is not.
    status.noteIsError = status.note && status.note->rfind("Export failed", 0) == 0;
    status.showsResult = status.savedFileCount > 0 || status.note.has_value();
    return status;
}

namespace {
const std::set<std::int64_t> kNoRowsSelected;
const std::vector<TranscriptSegment> kNoPanelRows;
}  // namespace

// Loads the options but does not pass them to the model; the first setHost or setModel does.
TranscriptPanelActions::TranscriptPanelActions(TranscriptSidebarModel* model, const QSettings& defaults,
                                               QObject* parent)
    : QObject(parent), m_model(model), m_options(ClipExportOptions::load(defaults)) {}

void TranscriptPanelActions::setModel(TranscriptSidebarModel* model) {
    m_model = model;
    if (m_model) m_model->setMatchRangeInputs(m_options.paddingSeconds, m_host.mediaDuration);
}

const std::set<std::int64_t>& TranscriptPanelActions::selection() const {
    return m_model ? m_model->interaction().selectedSegmentIDs() : kNoRowsSelected;
}

const std::vector<TranscriptSegment>& TranscriptPanelActions::rows() const {
    return m_model ? m_model->segments() : kNoPanelRows;
}

// Replaces the whole host, so a callback left unset in the new one is gone. The methods below test
// each callback before calling it.
void TranscriptPanelActions::setHost(TranscriptPanelActionHost host) {
    m_host = std::move(host);
    if (m_model) m_model->setMatchRangeInputs(m_options.paddingSeconds, m_host.mediaDuration);
}

// Returns false for equal options, without writing the settings or touching the model.
bool TranscriptPanelActions::setExportOptions(const ClipExportOptions& options, QSettings& defaults) {
    if (options == m_options) return false;
    m_options = options;
    m_options.save(defaults);
    if (m_model) m_model->setMatchRangeInputs(m_options.paddingSeconds, m_host.mediaDuration);
    return true;
}

// Takes the options from the settings and, unlike setExportOptions, does not write them back.
void TranscriptPanelActions::seedExportOptions(const QSettings& defaults) {
    m_options = ClipExportOptions::load(defaults);
    if (m_model) m_model->setMatchRangeInputs(m_options.paddingSeconds, m_host.mediaDuration);
}

std::vector<ClipRange> TranscriptPanelActions::selectedRanges() const {
    return TranscriptClipSlicer::rangesForSegments(rows(), selection(),
                                                   m_options.paddingSeconds, m_host.mediaDuration);
}

// A selection wins over the matches: with rows selected during a search, only those rows' ranges
// play.
std::vector<ClipRange> TranscriptPanelActions::playRanges() const {
    if (!selection().empty()) return selectedRanges();
    return m_model ? m_model->matchRanges() : std::vector<ClipRange>{};
}

TranscriptPlayButton TranscriptPanelActions::playButton() const {
    return transcriptPlayButton(bool(m_host.onPlayMoments), m_host.isPlayingMoments,
                                selection().size(), playRanges());
}

// A transcript without rows hides the row whatever the find state says, but playing Moments still
// show it.
bool TranscriptPanelActions::showsActionRow() const {
    const bool forRows = m_model && !m_model->segments().empty() &&
                         m_model->findView(m_host.exporter != nullptr).showsActionRow;
    return transcriptShowsActionRow(forRows, m_host.isPlayingMoments);
}

// While playing, the ranges are ignored and the press only stops. isPlayingMoments is not changed
// here: the host reports the new state through setHost, and until then another press takes the
// same branch.
void TranscriptPanelActions::togglePlayMoments(const std::vector<ClipRange>& ranges) {
    if (m_host.isPlayingMoments) {
        if (m_host.onStopMoments) m_host.onStopMoments();
        return;
    }
    if (m_model) m_model->interaction().setKeyboardFocused(true);
    if (m_host.onPlayMoments) m_host.onPlayMoments(ranges);
}

// Built from the rows without the export padding, so tags can be shorter than the clips exported
// from the same selection.
std::vector<MomentInterval> TranscriptPanelActions::tagRanges() const {
    return TranscriptPresentation::intervals(rows(), selection());
}

void TranscriptPanelActions::tagSelection() {
    if (m_host.onTagRanges) m_host.onTagRanges(tagRanges());
}

std::optional<ClipExportRequest> TranscriptPanelActions::exportSelection(bool merged, bool forceAsk) {
    return exportRanges(selectedRanges(), merged, forceAsk);
}

// Without a service, a media file or any range it returns nullopt and calls nobody. Otherwise it
// returns the request it built, for a merge even when the host has no onRequestMerge.
std::optional<ClipExportRequest> TranscriptPanelActions::exportRanges(std::vector<ClipRange> ranges, bool merged,
                                                                      bool forceAsk) {
    if (!m_host.exporter || !mediaURL() || ranges.empty()) return std::nullopt;
    // From here on exportStatus also passes on the idle service's saved files and note.
    m_showsResult = true;
    ClipExportRequest request;
    request.mediaURL = mediaURL()->string();
    request.ranges = std::move(ranges);
    request.merged = merged;
    request.options = m_options;
    request.forceAsk = forceAsk;
    // A merge is reviewed first: the host opens the review, never the service directly.
    if (!merged) m_host.exporter->exportRequest(request);
    else if (m_host.onRequestMerge) m_host.onRequestMerge(request);
    return request;
}

// Asks the service for its state on each call, so the answer is as fresh as the service's own.
TranscriptExportStatus TranscriptPanelActions::exportStatus() const {
    return transcriptExportStatus(
        m_host.exporter ? std::optional(m_host.exporter->exportState()) : std::nullopt, m_showsResult);
}

std::vector<TranscriptSegment> TranscriptPanelActions::selectedRows() const {
    std::vector<TranscriptSegment> picked;
    const auto& selected = selection();
    for (const TranscriptSegment& segment : rows())
        if (selected.contains(segment.index)) picked.push_back(segment);
    return picked;
}

// With nothing selected the host is still given the empty text; copyQuote, by contrast, leaves the
// clipboard alone when there is no quote.
std::string TranscriptPanelActions::copyText() {
    const std::string text = transcriptCopyText(rows(), selection());
    if (m_host.setClipboardText) m_host.setClipboardText(text);
    return text;
}

std::optional<std::string> TranscriptPanelActions::copyQuote(const std::vector<TranscriptSegment>& quoted) {
    const std::optional<std::string> quote = transcriptQuote(quoted, mediaURL());
    if (quote && m_host.setClipboardText) m_host.setClipboardText(*quote);
    return quote;
}

// Fetches the name for the destination label and calls done when the label is ready to be read.
// Without a service or a selection the old label stays; without a name callback it is cleared. In
// both cases done runs before this returns.
void TranscriptPanelActions::loadClipDestinationLabel(std::function<void()> done) {
    // A newer load replaces this one's answer.
    const std::uint64_t generation = ++m_destinationGeneration;
    if (!m_host.exporter || selection().empty()) {
        if (done) done();
        return;
    }
    if (!m_host.clipDestinationName) {
        m_destination.reset();
        if (done) done();
        return;
    }
    thenOn(m_host.clipDestinationName(false), this,
           [this, generation, done = std::move(done)](std::optional<std::string> name) {
               // An answer to an older load is dropped together with its done. If load 2 starts
               // before load 1 answers, that answer carries 1 against a counter of 2, so only load
               // 2 sets the label.
               if (generation != m_destinationGeneration) return;
               m_destination = std::move(name);
               if (done) done();
           });
}

}  // namespace tovrin

/*
 * Turns a transcript's status and the selected rows into the texts and time spans shown around the
 * rows, and passes an edited Moment on to the tag controller. The free functions work from their
 * arguments alone. The stack holds padding, media duration and the clip export flag, and reads
 * segments and selection from the model at each call. Selection changes arrive through the
 * interaction's changed signal and leave through the spans handler.
 */
#include "Tovrin/transcriptpanel/transcript_panel_stack.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>

namespace tovrin {

std::optional<TranscriptPartialBanner> transcriptPartialBanner(
    const std::optional<std::string>& canonicalMediaPath, const std::map<std::string, TranscriptStatus>& statusByPath,
    bool hasRetryRemaining) {
    if (!canonicalMediaPath) return std::nullopt;
    const auto found = statusByPath.find(*canonicalMediaPath);
    if (found == statusByPath.end() || found->second.kind() != TranscriptStatus::Kind::partial) return std::nullopt;
    // A partial status can come without a summary; with no times to quote, there is no banner.
    const TranscriptSummary* summary = found->second.summary();
    if (!summary) return std::nullopt;
    TranscriptPartialBanner banner;
    // Finalized through 70 seconds of 300 reads "01:10 of 05:00".
    banner.progress = "Tovrin transcribed through " + MomentCitation::timestamp(summary->finalizedThroughSeconds) +
                      " of " + MomentCitation::timestamp(summary->durationSeconds) +
                      ". The remaining audio could not be completed.";
    banner.errorCode = std::string("Error code: ") +
                       (summary->failureCode ? *summary->failureCode : TranscriptPartialBanner::kDefaultFailureCode);
    banner.offersRetry = hasRetryRemaining;
    return banner;
}

std::optional<TranscriptSelectionSummary> transcriptSelectionSummary(const std::vector<TranscriptSegment>& segments,
                                                                     const std::set<std::int64_t>& selected,
                                                                     double paddingSeconds, double mediaDuration,
                                                                     bool hasClipExports) {
    if (!hasClipExports || selected.empty()) return std::nullopt;
    const std::vector<ClipRange> moments =
        TranscriptClipSlicer::rangesForSegments(segments, selected, paddingSeconds, mediaDuration);
    double total = 0;
    // Summed over the ranges, so padding counts: 1 to 4 and 10 to 16 give 3 + 6 = 9, shown as "2
    // Moments · 00:09". A range that ends before it starts adds zero rather than shortening the
    // total, but still counts as a Moment.
    for (const ClipRange& range : moments) total += std::max(0.0, range.end - range.start);
    TranscriptSelectionSummary summary;
    // Counts the selected ids themselves, without checking that each has a segment.
    summary.title = std::to_string(selected.size()) + " transcript segments selected";
    summary.detail = std::to_string(moments.size()) + " Moment" + (moments.size() == 1 ? "" : "s") + " \u00b7 " +
                     MomentCitation::timestamp(total);
    return summary;
}

void saveMomentEdit(MomentEditTagController* tags, const MomentEditRequest& request, double newStart, double newEnd,
                    std::function<void(bool saved)> done) {
    // Holds done by reference, so it serves only the early refusals; after done is moved into the
    // controller call below, it must not be used.
    const auto answer = [&done](bool saved) {
        if (done) done(saved);
    };
    if (!tags) return answer(false);
    std::set<Uuid> tagIDs;
    // Text that is no Uuid is dropped and duplicates collapse; the save goes on while at least one
    // id remains.
    for (const std::string& text : request.tagIDs)
        if (const auto id = Uuid::parse(text)) tagIDs.insert(*id);
    if (tagIDs.empty()) return answer(false);
    // The editor checks its fields first; a range that still is none is refused quietly.
    const std::optional<MomentInterval> edited = MomentInterval::ifValid(newStart, newEnd);
    if (!edited) return answer(false);
    tags->replaceMomentRange(request.url, std::move(tagIDs), request.range, *edited,
                             UserTagController::kEditMomentActionName, std::move(done));
}

TranscriptPanelStack::TranscriptPanelStack(TranscriptSidebarModel& model, QObject* parent)
    : QObject(parent), m_model(model) {
    // With this as context, the connection ends when the stack is destroyed. Other property
    // changes, such as focus, publish nothing.
    connect(&model.interaction(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TranscriptPanelInteraction::selectedKey) publishSelectionSpans();
    });
}

void TranscriptPanelStack::setPaddingSeconds(double seconds) {
    if (seconds == m_padding) return;
    // Stored before publishing, because selectionSpans() reads it.
    m_padding = seconds;
    publishSelectionSpans();
}

// The setters for clip export and media duration only store, so a change there reaches the host
// with the next publish.
std::vector<ClipSelectionSpan> TranscriptPanelStack::selectionSpans() const {
    if (!m_clipExports) return {};
    return TranscriptClipSlicer::selectionSpans(m_model.segments(), m_model.interaction().selectedSegmentIDs(),
                                                m_padding, m_duration);
}

void TranscriptPanelStack::publishSelectionSpans() {
    if (m_onSpans) m_onSpans(selectionSpans());
}

void TranscriptPanelStack::appeared() {
    if (m_onSpans) m_onSpans({});
}

// Sends a literal empty list instead of calling publishSelectionSpans(), since the selection stays
// in the model and would be sent again.
void TranscriptPanelStack::disappeared(
    const std::function<void(const std::vector<TranscriptMatchMark>&)>& onSearchMatches) {
    if (onSearchMatches) onSearchMatches({});
    // The host keeps no spans of a panel it no longer shows.
    if (m_onSpans) m_onSpans({});
    TranscriptPanelInteraction& interaction = m_model.interaction();
    if (interaction.isKeyboardFocused()) interaction.setKeyboardFocused(false);
}

// Uses the same padding and duration as selectionSpans(), but a single selected row already gives
// a summary.
std::optional<TranscriptSelectionSummary> TranscriptPanelStack::summary() const {
    return transcriptSelectionSummary(m_model.segments(), m_model.interaction().selectedSegmentIDs(), m_padding,
                                      m_duration, m_clipExports);
}

// Doesn't publish itself: the host hears of it through the constructor's connection when the
// interaction reports selectedKey.
void TranscriptPanelStack::clearSelection() {
    TranscriptPanelInteraction& interaction = m_model.interaction();
    interaction.setSelectedSegmentIDs({});
    interaction.setSelectionAnchorID(std::nullopt);
}

}  // namespace tovrin

#pragma once
// The transcript panel's sections around its rows, without widgets: the
// partial-transcript banner, the selection summary with its Moments and
// total, the selection spans the host draws on its timeline, and saving an
// edited Moment through the tag controller.
//
//   TranscriptPanelStack stack(model);
//   stack.setOnSelectionSpans([&](auto spans) { lane.show(spans); });
//   stack.setClipExports(true);  stack.setPaddingSeconds(0.5);
//   if (auto summary = stack.summary()) bar.setTitle(summary->title);
//   if (auto banner = transcriptPartialBanner(model.canonicalMediaPath(), coordinator.statusByPath(), true)) ...
//
// Main thread only.

#include "Tovrin/tags/tag_controller/moment_edit_tag_controller.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// The banner over the rows of a transcript that stopped part way.
struct TranscriptPartialBanner {
    static constexpr const char* kTitle = "Partial Transcript";
    static constexpr const char* kDefaultFailureCode = "TVR-TRN-0003";
    static constexpr const char* kRetryTitle = "Retry Remaining";
    // "Tovrin transcribed through 01:10 of 05:00. The remaining audio could not be completed."
    std::string progress;
    // "Error code: " and the summary's code, else kDefaultFailureCode.
    std::string errorCode;
    // The host can retry the rest.
    bool offersRetry = false;
    friend bool operator==(const TranscriptPartialBanner&, const TranscriptPartialBanner&) = default;
};
// Only for the partial status of the loaded file's canonical path; a path
// with no status counts as none.
std::optional<TranscriptPartialBanner> transcriptPartialBanner(
    const std::optional<std::string>& canonicalMediaPath, const std::map<std::string, TranscriptStatus>& statusByPath,
    bool hasRetryRemaining);

// The bar under selected rows.
struct TranscriptSelectionSummary {
    std::string title;   // "3 transcript segments selected" (one row reads the same)
    std::string detail;  // "2 Moments · 00:09"
    friend bool operator==(const TranscriptSelectionSummary&, const TranscriptSelectionSummary&) = default;
};
// The selected rows as padded, merged Moments; none without clip export or
// without a selection.
std::optional<TranscriptSelectionSummary> transcriptSelectionSummary(const std::vector<TranscriptSegment>& segments,
                                                                     const std::set<std::int64_t>& selected,
                                                                     double paddingSeconds, double mediaDuration,
                                                                     bool hasClipExports);

// Saving the range editor's new start and end for the request's Moment:
// false without a controller, tags or a range; otherwise the controller's
// verified replacement named "Edit Moment" answers. done on the main thread.
void saveMomentEdit(MomentEditTagController* tags, const MomentEditRequest& request, double newStart, double newEnd,
                    std::function<void(bool saved)> done);

// When the panel tells its host the selection's spans: on every selection
// change and padding change, and an empty list when the panel appears.
class TranscriptPanelStack final : public QObject {
public:
    using SpansHandler = std::function<void(const std::vector<ClipSelectionSpan>& spans)>;

    // The model (and its interaction) outlive the stack.
    explicit TranscriptPanelStack(TranscriptSidebarModel& model, QObject* parent = nullptr);

    void setOnSelectionSpans(SpansHandler handler) { m_onSpans = std::move(handler); }
    bool hasClipExports() const { return m_clipExports; }
    void setClipExports(bool present) { m_clipExports = present; }
    double paddingSeconds() const { return m_padding; }
    // A new padding publishes the spans again.
    void setPaddingSeconds(double seconds);
    double mediaDuration() const { return m_duration; }
    void setMediaDuration(double seconds) { m_duration = seconds; }

    // Nothing without a handler; empty without clip export; else the
    // selection's padded spans (none below two rows).
    void publishSelectionSpans();
    void appeared();
    // The panel left the screen: the host's match marks are cleared and the
    // rows lose the keyboard, written only when they had it.
    void disappeared(const std::function<void(const std::vector<TranscriptMatchMark>&)>& onSearchMatches);
    std::vector<ClipSelectionSpan> selectionSpans() const;
    std::optional<TranscriptSelectionSummary> summary() const;
    // The bar's Clear: no selection and no anchor.
    void clearSelection();

private:
    TranscriptSidebarModel& m_model;
    SpansHandler m_onSpans;
    bool m_clipExports = false;
    double m_padding = 0;
    double m_duration = 0;
};

}  // namespace tovrin

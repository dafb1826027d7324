#pragma once
// What the transcript sidebar's requests run in the application, for every
// host that shows it (the viewers' transcript panel and the gallery's
// video): closing it through the one persisted setting, exports, the retry
// of a file's transcription, merges, the tag sheet for transcript ranges,
// a tagged range's menu actions, and which tag-match rows belong to a file.
//
//   AppStateTranscriptSidebarActions actions(state);
//   performTranscriptRangeAction(actions, action, media, intervals);   // closes the tag sheet first
//   rows = transcriptTagMatchRows(state, mediaURL);   // none for another file's rows
//
// Main thread.

#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/transcripts/transcript_export.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;

class TranscriptSidebarActions {
public:
    virtual ~TranscriptSidebarActions() = default;
    virtual void closeTagSheet() = 0;
    // Started on a later turn; not cancelled when the sidebar goes.
    virtual void showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) = 0;
    virtual void seekMedia(const std::filesystem::path& media, double seconds) = 0;
    virtual void exportTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) = 0;
    virtual void mergeTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) = 0;
    virtual void presentTagSheet(std::vector<UserTagSelection> selections) = 0;
    // Started on a later turn; the export reports its own failures.
    virtual void exportTranscript(const std::filesystem::path& media, TranscriptExportFormat format,
                                  const std::optional<std::string>& query) = 0;
    virtual void transcribeItem(const FileItem& item) = 0;
    virtual void requestMerge(const ClipExportRequest& request) = 0;
    // Stores "hidden" through the setting's one setter (also when hidden).
    virtual void hideTranscriptSidebar() = 0;
};

class AppStateTranscriptSidebarActions final : public TranscriptSidebarActions {
public:
    explicit AppStateTranscriptSidebarActions(AppStateAreas& state) : m_state(state) {}
    void closeTagSheet() override;
    void showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) override;
    void seekMedia(const std::filesystem::path& media, double seconds) override;
    void exportTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void mergeTagRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void presentTagSheet(std::vector<UserTagSelection> selections) override;
    void exportTranscript(const std::filesystem::path& media, TranscriptExportFormat format,
                          const std::optional<std::string>& query) override;
    void transcribeItem(const FileItem& item) override;
    void requestMerge(const ClipExportRequest& request) override;
    void hideTranscriptSidebar() override;

private:
    AppStateAreas& m_state;
};

// The tag sheet's selections for the intervals: one per interval, in order.
std::vector<UserTagSelection> transcriptTagSheetSelections(const std::filesystem::path& media,
                                                           const std::vector<MomentInterval>& intervals);
// Closes the tag sheet, then runs the action on the URL it came with; play
// seeks to the first interval's start and does nothing for no intervals.
void performTranscriptRangeAction(TranscriptSidebarActions& actions, const TaggedRangeAction& action,
                                  const std::filesystem::path& media, const std::vector<MomentInterval>& intervals);
// The state's tag-match rows when they were loaded for this file's path (no
// path and no file count as the same), else none.
std::vector<UserTagTranscriptDecoration> transcriptTagMatchRows(const AppStateAreas& state,
                                                                const std::optional<std::filesystem::path>& media);

}  // namespace tovrin

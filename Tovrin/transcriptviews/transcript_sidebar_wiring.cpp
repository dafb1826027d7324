/*
 * Gathers one set of sidebar parameters from the host's feed and the application state, and turns
 * the sidebar's requests into calls on the actions object. State values such as the tag rows are
 * read once, during the call, so a host passes newer ones by building the parameters again. The
 * callbacks run later: they keep their own copy of the file's path and reach back to the actions
 * or the state when invoked.
 */
#include "Tovrin/transcriptviews/transcript_sidebar_wiring.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include <QFuture>
#include <QPointer>

namespace tovrin {

TranscriptSidebarParameters transcriptSidebarParameters(AppStateAreas& state, TranscriptSidebarActions& actions,
                                                        TranscriptSidebarFeed feed) {
    TranscriptSidebarParameters p;
    p.design = feed.design;
    p.interaction = feed.interaction;
    p.mediaURL = feed.mediaURL;
    p.transcription = &state.services().transcription();
    p.isFolderTranscriptionEnabled = state.intelligence().isCurrentFolderTranscriptionEnabled();
    p.currentTime = feed.currentTime;
    p.onSeek = std::move(feed.onSeek);
    // The callbacks hold this plain pointer and never test it, so the actions object must outlive
    // every copy of them.
    TranscriptSidebarActions* target = &actions;
    p.onClose = [target] { target->hideTranscriptSidebar(); };
    p.isFloating = feed.isFloating;
    p.tagMatchRows = transcriptTagMatchRows(state, feed.mediaURL);
    // An empty list from the host still counts as given: only an unset optional falls back to the
    // state's ranges.
    p.tagRanges = feed.tagRanges ? std::move(*feed.tagRanges) : state.tags().tagRangesForMedia(feed.mediaURL);
    p.onSearchMatches = std::move(feed.onSearchMatches);
    p.externalScrollRequest = feed.externalScrollRequest;

    // The callbacks need their own copy, since feed is gone once this function returns.
    const std::optional<std::filesystem::path> media = feed.mediaURL;
    p.onExport = [target, media](TranscriptExportFormat format, const std::optional<std::string>& query) {
        if (media) target->exportTranscript(*media, format, query);
    };
    // For callbacks that read the state when invoked: each tests this pointer first.
    const AppStateAreasPointer alive(&state);
    // With no retryItem, the selection is read at the retry, not here: if A is selected now and B
    // when the user retries, B is transcribed.
    p.onRetryRemaining = [target, alive, item = std::move(feed.retryItem)] {
        const std::optional<FileItem> one = item    ? item
                                            : alive ? alive->browserSelection().selectedItem()
                                                    : std::nullopt;
        if (one) target->transcribeItem(*one);
    };
    p.clipExports = &state.services().clipExports();
    p.onRequestMerge = [target](const ClipExportRequest& request) { target->requestMerge(request); };
    p.onTagRanges = [target, media](const std::vector<MomentInterval>& intervals) {
        if (media) target->presentTagSheet(transcriptTagSheetSelections(*media, intervals));
    };
    p.userTags = &state.services().userTags();
    // The URL the sidebar passes is the one acted on; the playhead is not used.
    p.onRangeAction = [target](const TaggedRangeAction& action, const std::filesystem::path& url,
                               const std::vector<MomentInterval>& intervals, std::optional<double>) {
        performTranscriptRangeAction(*target, action, url, intervals);
    };
    p.mediaDuration = feed.duration;
    // With no file or no state left, the caller still gets a finished future, holding no name, so
    // waiting on it ends at once.
    p.clipDestinationName = [alive, media](bool merged) -> QFuture<std::optional<std::string>> {
        if (!media || !alive) return QtFuture::makeReadyFuture(std::optional<std::string>());
        return alive->intelligence().momentDestinationLabel(*media, merged);
    };
    p.onSelectionSpans = std::move(feed.onSelectionSpans);
    p.isPlayingMoments = feed.isPlayingMoments;
    p.onPlayMoments = std::move(feed.onPlayMoments);
    p.onStopMoments = std::move(feed.onStopMoments);
    p.focusedValues = feed.focusedValues;
    p.defaults = &state.services().defaults();
    return p;
}

}  // namespace tovrin

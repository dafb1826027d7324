#pragma once
// The one way a host feeds the transcript sidebar: the host's own values
// (its file, playhead, duration, playback callbacks) and the application
// state's (the transcription coordinator, the folder's setting, the file's
// tag-match rows and tagged ranges, the clip export service, the tag
// controller), with the sidebar's requests turned into the actions.
//
//   TranscriptSidebarFeed feed;
//   feed.interaction = &interaction;  feed.mediaURL = url;  feed.duration = 42;
//   feed.onSeek = [&](double s) { player.seek(s); };
//   sidebar->setParameters(transcriptSidebarParameters(state, actions, std::move(feed)));
//
// GUI thread.

#include "Tovrin/files/file_item.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"

#include <optional>
#include <vector>

namespace tovrin {

class AppStateAreas;
class TranscriptSidebarActions;

struct TranscriptSidebarFeed {
    TovrinDesignContext design;
    TranscriptPanelInteraction* interaction = nullptr;
    std::optional<std::filesystem::path> mediaURL;
    double currentTime = 0;
    double duration = 0;
    bool isFloating = false;
    std::function<void(const std::vector<TranscriptMatchMark>&)> onSearchMatches;
    std::optional<TranscriptScrollRequest> externalScrollRequest;
    std::function<void(double seconds)> onSeek;
    std::function<void(const std::vector<ClipSelectionSpan>&)> onSelectionSpans;
    bool isPlayingMoments = false;
    std::function<void(const std::vector<ClipRange>&)> onPlayMoments;
    std::function<void()> onStopMoments;
    // A host that loads the file's ranges itself (the gallery) gives them;
    // otherwise the state's ranges of the file.
    std::optional<std::vector<ViewerTagRange>> tagRanges;
    // The file whose remaining transcription a retry asks for; otherwise the
    // state's selected item (none: a retry does nothing).
    std::optional<FileItem> retryItem;
    // Where the panel offers Find, Next and Previous Match and the tag command
    // (the application's, for its menu bar); none: not offered.
    FocusedValues* focusedValues = nullptr;
};

// Every sidebar input, read from the state now; the callbacks keep the
// feed's values. Without a file, export and tagging do nothing and the
// destination name answers none.
TranscriptSidebarParameters transcriptSidebarParameters(AppStateAreas& state, TranscriptSidebarActions& actions,
                                                        TranscriptSidebarFeed feed);

}  // namespace tovrin

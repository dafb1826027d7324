#pragma once
// Where the application state's search routing sends its work: by default
// the state's own transcript, tag, visual and Moment Watch controllers. A
// test or a tool installs a recorder instead (SearchState::setSearchControllerCalls)
// to see which controller a typed text or a scope change reached, with what.
//
//   struct Recorder : SearchControllerCalls { ... };
//   state.setSearchControllerCalls(std::make_shared<Recorder>());
//   state.setSearchText("tag:holiday beach");   // Recorder::searchTranscripts(transcriptSearch, ...)
//
// Main thread only, like the state.

#include "Tovrin/files/media_kind.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

enum class SearchController { transcriptSearch = 1, tagSearch, visualSearch, momentWatches };

// "transcriptSearch", "tagSearch", "visualSearch", "momentWatches".
const char* searchControllerName(SearchController controller);

class SearchControllerCalls {
public:
    virtual ~SearchControllerCalls() = default;
    // TranscriptSearchController::search on transcriptSearch or tagSearch.
    virtual void searchTranscripts(SearchController controller, const std::string& text, const std::string& folder,
                                   bool refresh) = 0;
    // VisualSearchController::searchText.
    virtual void searchVisualText(const std::string& text, const std::filesystem::path& folder,
                                  const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                                  bool preservesPresentation) = 0;
    // VisualSearchController::searchReference ("Find Visually Similar").
    virtual void searchVisualReference(const std::filesystem::path& reference, MediaKind kind,
                                       std::optional<double> videoTime, std::optional<std::string> excludedAssetID,
                                       const std::filesystem::path& folder,
                                       const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                                       bool preservesPresentation) = 0;
    // clear() on a transcript or the visual controller.
    virtual void clear(SearchController controller) = 0;
    // MomentWatchController::handleCorpusChange and refreshTagDependentWatches.
    virtual void handleCorpusChange(const TranscriptCorpusChange& change) = 0;
    virtual void refreshTagDependentWatches() = 0;
};

}  // namespace tovrin

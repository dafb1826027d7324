#pragma once
// Answers Visual Search for one folder at a time: a written description
// (after 0.2 s without a newer entry) or a reference picture or video ("Find
// Visually Similar") becomes a query vector, the folder's direct children
// with Visual Search on become the candidates (of the allowed kinds, narrowed
// by the checked tags through the installed function), and the store's
// nearest 100, near-duplicates dropped, are published with their counts and
// a measurement. Every entry supersedes the run before it: only the newest
// run ever publishes a result or a failure.
//
//   VisualSearchController visual(provider, repository, library, thumbnails, VisualSearchController::defaultVideoFrame);
//   QObject::connect(&visual, &VisualSearchController::resultsDidChange, view, &View::reload);
//   visual.searchText("a red barn", "/media/Trips", {VisualEmbeddingCandidateKind::stillImage}, true, false);
//   visual.searchReference(picture, MediaKind::image, std::nullopt, assetID, "/media/Trips", kinds, true, false);
//
// Main thread only: every field, operation and signal. The model, the stores
// and the disk are used on the controller's own task launcher; what they
// answer comes back to the main thread, which alone decides whether the run
// is still current. Each observed field has its change signal, sent only when
// a new value differs from the stored one.

#include "Tovrin/files/media_kind.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/tags/user_tag_combination.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "Tovrin/visualsearch/queries/visual_query_embedding.h"
#include "Tovrin/visualsearch/queries/visual_search_measurement.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>
#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrin {

// One published match.
struct VisualSearchResult {
    ImageVectorSubject subject;
    std::filesystem::path url;  // the library target's canonical path
    double distance = 0;

    // The subject's candidate identifier.
    const std::string& id() const { return subject.candidateID; }
    friend bool operator==(const VisualSearchResult&, const VisualSearchResult&) = default;
};

// The candidates of one folder: each subject with the first target that gave it.
using VisualEligibleMap = std::unordered_map<ImageVectorSubject, LibraryCapabilityTarget>;
using VisualCandidateKinds = std::set<VisualEmbeddingCandidateKind>;

class VisualSearchController final : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using VideoFrame = VisualVideoFrameFunction;
    // The indexed candidates with their canonical paths.
    using EligiblePaths = std::unordered_map<ImageVectorSubject, std::string>;
    // Main thread: the subjects among paths whose files carry the tags as the
    // combination asks (the folder is scopeDirectoryPath); the future may
    // hold the error that fails the run.
    using TagEligibility = std::function<QFuture<ImageVectorSubjectSet>(
        const EligiblePaths& paths, const std::string& folderPath, const std::set<Uuid>& tagIDs,
        UserTagCombination combination)>;

    // What a publication was; sent with published() after its fields are written.
    enum class Publication {
        results = 1,  // a run completed: results, counts and the measurement
        failure,      // a run failed: errorMessage set
        tagHint,      // the description had a tag clause: no run, errorMessage set
    };
    Q_ENUM(Publication)

    // The debounce wait and the measurement clock, replaceable for tests.
    struct Timing {
        // Calls fire once after delay unless context is gone; by default a
        // precise single-shot QTimer.
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire)> after;
        std::function<Clock::time_point()> now;  // steady_clock by default; main thread only
    };

    static constexpr std::chrono::milliseconds kDebounce{200};
    static constexpr std::int64_t kResultLimit = 100;
    static constexpr double kDuplicateSimilarityThreshold = 0.995;
    static constexpr const char* kCapabilityID = "visual-search";
    static constexpr const char* kTagHintMessage =
        "To narrow Visual results by tag, check tags in the Inspector and describe the visual without tag: terms.";
    static constexpr const char* kTextFailureMessage = "Visual Search could not finish this query.";
    static constexpr const char* kReferenceFailureMessage = "The reference visual could not be searched.";
    static constexpr const char* kOperatorNotice = "AND, OR, NOT and quotes were read as part of the description";

    // Starts nothing. Every service is required. traceSink: where the
    // signposts go (null: the process's TOVRIN_TRACE file, if any).
    VisualSearchController(std::shared_ptr<VisualSearchEmbeddingProviding> provider,
                           std::shared_ptr<ImageVectorRepository> repository, std::shared_ptr<LibraryStore> library,
                           std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator, VideoFrame videoFrame,
                           Timing timing = {}, std::shared_ptr<TraceSink> traceSink = nullptr, QObject* parent = nullptr);
    ~VisualSearchController() override;

    // ---- Observed fields, in this order

    const std::set<Uuid>& tagIDs() const { return m_tagIDs; }
    UserTagCombination tagCombination() const { return m_tagCombination; }
    bool preservesResultPresentation() const { return m_preservesResultPresentation; }
    const std::vector<VisualSearchResult>& results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    bool hasCompletedQuery() const { return m_hasCompletedQuery; }
    const std::string& lastCompletedTextQuery() const { return m_lastCompletedTextQuery; }
    const std::string& requestedTextQuery() const { return m_requestedTextQuery; }
    const std::optional<std::filesystem::path>& imageQueryURL() const { return m_imageQueryURL; }
    const std::optional<std::string>& imageQueryExcludedAssetID() const { return m_imageQueryExcludedAssetID; }
    const std::optional<MediaKind>& referenceQueryMediaKind() const { return m_referenceQueryMediaKind; }
    const std::optional<double>& referenceVideoTime() const { return m_referenceVideoTime; }
    const std::optional<std::string>& scopeDirectoryPath() const { return m_scopeDirectoryPath; }
    std::int64_t indexedCount() const { return m_indexedCount; }
    std::int64_t eligibleCount() const { return m_eligibleCount; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }

    // The checked tags and the any/all choice, set by the application state.
    void setTagIDs(std::set<Uuid> value);
    void setTagCombination(UserTagCombination value);

    // ---- The rest of the state

    // Read by a run when it narrows by tags; empty removes.
    void setTagEligibility(TagEligibility tagEligibility) { m_tagEligibility = std::move(tagEligibility); }
    const TagEligibility& tagEligibility() const { return m_tagEligibility; }
    const std::optional<VisualSearchMeasurement>& lastMeasurement() const { return m_lastMeasurement; }
    const std::optional<ActiveQueryEmbedding>& activeQueryEmbedding() const { return m_activeQueryEmbedding; }
    // What failed the last failed run, for tools and diagnostics (the message says nothing of it).
    const std::exception_ptr& lastFailure() const { return m_lastFailure; }
    std::int64_t generation() const { return m_generation; }
    // A run was started and has not published, failed or been superseded.
    bool hasRunningSearch() const;

    // ---- Operations

    // A description searched in the folder scope (its path with links
    // resolved), among kinds; usesTags false ignores the checked tags.
    // Blank text resets; a description with a tag clause gives the tag hint.
    void searchText(std::string_view query, const std::filesystem::path& scope, const VisualCandidateKinds& kinds,
                    bool usesTags, bool preservesPresentation);
    // "Find Visually Similar": the reference's own asset (when known) is left
    // out of the results; a video time counts only for a video, finite and
    // not negative.
    void searchReference(const std::filesystem::path& reference, MediaKind mediaKind, std::optional<double> videoTime,
                         std::optional<std::string> excludedAssetID, const std::filesystem::path& scope,
                         const VisualCandidateKinds& kinds, bool usesTags, bool preservesPresentation);
    // The current query again for a folder or kind set, the checked tags
    // always applied; nothing without a query.
    void refresh(const std::filesystem::path& scope, const VisualCandidateKinds& kinds, bool preservesPresentation);
    // Abandons any run and empties the state, the held query vector included.
    void clear();
    // Results and counts emptied, no run under way, no error.
    void resetResults();

    // ---- Pure operations

    // The notice under the description field: operator words and quotes are
    // not syntax here. Nothing for a description of tag clauses alone
    // (the tag hint covers it) or without them.
    static std::optional<std::string> queryNotice(std::string_view description);
    // The composition root's video frame: exactly at the time, no fall-back,
    // a 30 s limit. A negative or non-finite time throws frameUnavailable
    // without opening the file.
    static QImage defaultVideoFrame(const std::filesystem::path& file, double atSeconds, std::stop_token stop = {});
    // The candidates of a folder's targets: images and videos by extension,
    // of the allowed kinds, the first target of each subject.
    static VisualEligibleMap scopeTargets(const std::vector<LibraryCapabilityTarget>& targets,
                                          const VisualCandidateKinds& kinds);

signals:
    void tagIDsChanged();
    void tagCombinationChanged();
    void preservesResultPresentationChanged();
    void resultsChanged();
    void isSearchingChanged();
    void hasCompletedQueryChanged();
    void lastCompletedTextQueryChanged();
    void requestedTextQueryChanged();
    void imageQueryURLChanged();
    void imageQueryExcludedAssetIDChanged();
    void referenceQueryMediaKindChanged();
    void referenceVideoTimeChanged();
    void scopeDirectoryPathChanged();
    void indexedCountChanged();
    void eligibleCountChanged();
    void errorMessageChanged();
    // After each change of what the results view shows: a reset, the tag
    // hint, the start of a run, a publication and a failure.
    void resultsDidChange();
    // After the fields of one publication are written: for tools, tests and status views.
    void published(tovrin::VisualSearchController::Publication publication, std::int64_t generation);

private:
    struct Run;
    struct ScopeRead;
    struct Ranking;

    std::shared_ptr<Run> startRun(std::set<Uuid> tags, const VisualCandidateKinds& kinds);
    void applyPreservationRule(bool preservesPresentation, const std::string& scopePath);
    void beginRunPresentation();
    bool isCurrent(const Run& run) const;
    void cancelSearchTask();
    void endRun(Run& run);
    double millisecondsSince(Clock::time_point start) const;

    // The steps of a run, each started on the main thread.
    template <typename T>
    void launchStep(const std::shared_ptr<Run>& run, const char* name, std::function<T(std::stop_token)> work,
                    void (VisualSearchController::*next)(const std::shared_ptr<Run>&, T));
    void startQuery(const std::shared_ptr<Run>& run);
    void receiveQuery(const std::shared_ptr<Run>& run, VisualQueryVector vector);
    void receiveScope(const std::shared_ptr<Run>& run, ScopeRead scope);
    void receiveTagCandidates(const std::shared_ptr<Run>& run, EligiblePaths paths);
    void startRanking(const std::shared_ptr<Run>& run);
    void receiveRanking(const std::shared_ptr<Run>& run, Ranking ranking);
    void fail(const std::shared_ptr<Run>& run, const std::exception_ptr& error);
    void publishFailure(const std::string& message, std::int64_t generation);

    void setPreservesResultPresentation(bool value);
    void setResults(std::vector<VisualSearchResult> value);
    void setSearching(bool value);
    void setHasCompletedQuery(bool value);
    void setLastCompletedTextQuery(std::string value);
    void setRequestedTextQuery(std::string value);
    void setImageQueryURL(std::optional<std::filesystem::path> value);
    void setImageQueryExcludedAssetID(std::optional<std::string> value);
    void setReferenceQueryMediaKind(std::optional<MediaKind> value);
    void setReferenceVideoTime(std::optional<double> value);
    void setScopeDirectoryPath(std::optional<std::string> value);
    void setIndexedCount(std::int64_t value);
    void setEligibleCount(std::int64_t value);
    void setErrorMessage(std::optional<std::string> value);

    // Observed, in this order.
    std::set<Uuid> m_tagIDs;
    UserTagCombination m_tagCombination = UserTagCombination::any;
    bool m_preservesResultPresentation = false;
    std::vector<VisualSearchResult> m_results;
    bool m_isSearching = false;
    bool m_hasCompletedQuery = false;
    std::string m_lastCompletedTextQuery;
    std::string m_requestedTextQuery;
    std::optional<std::filesystem::path> m_imageQueryURL;
    std::optional<std::string> m_imageQueryExcludedAssetID;
    std::optional<MediaKind> m_referenceQueryMediaKind;
    std::optional<double> m_referenceVideoTime;
    std::optional<std::string> m_scopeDirectoryPath;
    std::int64_t m_indexedCount = 0;
    std::int64_t m_eligibleCount = 0;
    std::optional<std::string> m_errorMessage;
    // Not observed.
    TagEligibility m_tagEligibility;
    std::optional<VisualSearchMeasurement> m_lastMeasurement;
    VisualQueryServices m_services;
    std::shared_ptr<Run> m_searchTask;
    std::int64_t m_generation = 0;
    std::optional<ActiveQueryEmbedding> m_activeQueryEmbedding;
    std::exception_ptr m_lastFailure;

    Timing m_timing;
    Signposter m_signposter;
    // Last: destroyed first, so that no step outlives the controller's state.
    TaskLauncher m_launcher{2};
};

}  // namespace tovrin

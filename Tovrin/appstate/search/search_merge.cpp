// What the selected search results stand for as media: the clip ranges of
// their hits (Play Selected, Export, Merge), their images and whole files,
// and the Merge action, which refuses what cannot be merged, prepares the
// whole files and ends in the merge review.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/canonical_search_query.h"

#include <algorithm>

namespace tovrin {

namespace {

// The kind of a result's file by its path alone, as the merge judges it.
MediaKind searchRowKind(const SearchMatch& row) {
    // No file is opened: only the path is passed on, so the answer does not depend on the file
    // still being there.
    return classifyMediaKind(row.file.filePath, std::nullopt, false).kind;
}

}  // namespace

// Compiles the query and looks for a tag clause anywhere in its expression. Queries that do not
// compile throw, which counts as no tag.
bool SearchState::querySelectsByTag(const std::string& query) {
    try {
        return compileTranscriptQuery(query).expression.containsTagClause();
    } catch (const std::exception&) {
        // An empty or unfinished query selects nothing by tag.
        return false;
    }
}

// Keeps only rows with a hit in a time-based file, in row order and without merging duplicates. A
// hit from 12 to 15 seconds in a 60 second file becomes path, 12, 15, 60 and the exact flag.
std::vector<SelectedSearchMatch> SearchState::selectedSearchMatchRanges(const std::vector<SearchMatch>& rows,
                                                                        bool querySelectsByTag) {
    std::vector<SelectedSearchMatch> ranges;
    for (const SearchMatch& row : rows) {
        if (!row.hit || !isTimeBased(searchRowKind(row))) continue;
        // The row's own type decides when it has one; the query is asked only for untyped rows. A
        // row typed as something other than tags is thus not exact, even under a tag query.
        const bool exact = row.type ? *row.type == SearchMatchType::tags : querySelectsByTag;
        ranges.push_back({row.file.filePath, row.hit->startSeconds, row.hit->endSeconds, row.file.durationSeconds, exact});
    }
    return ranges;
}

// Resolves the rows' query first, since it decides the exact flag of untyped rows, then lets the
// planning turn hits and padding into ranges per source file. Rows without a common query count as
// not selected by tag.
std::vector<SourceClipRanges> SearchState::searchMatchClipRanges(const std::vector<SearchMatch>& rows,
                                                                 double paddingSeconds) {
    SignpostIntervalState interval = m_searchSelectionSignposter.beginInterval("MergePreparation");
    // No way out between the two ends: the planning throws nothing.
    const bool byTag = querySelectsByTag(searchMatchesQuery(rows).value_or(std::string()));
    std::vector<SourceClipRanges> planned =
        clipRangesForSearchMatches(selectedSearchMatchRanges(rows, byTag), paddingSeconds);
    m_searchSelectionSignposter.endInterval("MergePreparation", interval);
    return planned;
}

std::vector<SourceClipRanges> SearchState::mergeWindowsForSelectedMatches(double paddingSeconds) {
    return searchMatchClipRanges(selectedSearchMatches(), paddingSeconds);
}

// Lists each image once, at the place of its first row; several matches in one image give one
// still.
std::vector<SearchState::URL> SearchState::searchMatchImageURLs(const std::vector<SearchMatch>& rows) {
    std::vector<URL> urls;
    std::set<std::string> seen;
    for (const SearchMatch& row : rows)
        if (searchRowKind(row) == MediaKind::image && seen.insert(row.file.filePath).second)
            urls.emplace_back(row.file.filePath);
    return urls;
}

std::vector<SearchState::URL> SearchState::selectedSearchMatchImageURLs() const {
    return searchMatchImageURLs(selectedSearchMatches());
}

// Gives a file to merge whole, or none when the row is an image, a hit with its own time range, or
// a file already taken. A time-based row qualifies when it has no hit or its hit is a whole-file
// tag. The caller passes the same set for all rows.
std::optional<FileItem> SearchState::wholeFileItemForSearchMatch(const SearchMatch& row, std::set<URL>& used) {
    const MediaKind kind = searchRowKind(row);
    if (kind == MediaKind::image) return std::nullopt;
    if (isTimeBased(kind) && row.hit && !row.hit->isWholeFileTag) return std::nullopt;
    const URL url(row.file.filePath);
    // Inserting doubles as the duplicate test: three whole-file rows of one video yield one item,
    // from the first row.
    if (!used.insert(url).second) return std::nullopt;
    FileItem item = FileItem::placeholder(url, row.file.displayName, false, kind, false, std::nullopt);
    item.durationSeconds = row.file.durationSeconds;
    // Availability is left unknown because a search row does not tell it; the item goes through
    // the merge's preparation before use.
    item.availability = FileAvailabilityState::unknown();
    return item;
}

// Tells whether a row ends up in the merge. Images always do; others need their file among the
// whole files or, for a timed hit, among the files the planning gave ranges. The match is by path,
// so a row also passes through another row of the same file.
bool SearchState::searchMatchHasPlayableRange(const SearchMatch& row, const std::set<std::string>& wholeFilePaths,
                                              const std::set<std::string>& rangedPaths) {
    const MediaKind kind = searchRowKind(row);
    if (kind == MediaKind::image || wholeFilePaths.contains(row.file.filePath)) return true;
    return isTimeBased(kind) && row.hit && rangedPaths.contains(row.file.filePath);
}

void SearchState::mergeSelectedSearchMatches(const ClipExportOptions& options, bool forceAsk) {
    mergeSearchMatches(selectedSearchMatches(), options, forceAsk);
}

// Checks everything before preparing anything: one unmergeable or unplayable row refuses the whole
// merge with a message, rather than being left out silently. The rows are then split into clip
// ranges, stills and whole files, with the selected paths kept for their order.
void SearchState::mergeSearchMatches(const std::vector<SearchMatch>& rows, const ClipExportOptions& options,
                                     bool forceAsk) {
    if (rows.empty()) return;
    for (const SearchMatch& row : rows) {
        const MediaKind kind = searchRowKind(row);
        // Must come before the whole files are gathered, since wholeFileItemForSearchMatch would
        // accept a document as a whole file.
        if (kind != MediaKind::image && !isTimeBased(kind)) {
            m_desktop.setLastErrorMessage(std::string(kUnmergeableSearchMatchesMessage));
            return;
        }
    }
    std::vector<SourceClipRanges> clipRanges = searchMatchClipRanges(rows, options.paddingSeconds);
    std::vector<URL> imageURLs = searchMatchImageURLs(rows);
    std::vector<URL> selectedURLs;
    selectedURLs.reserve(rows.size());
    for (const SearchMatch& row : rows) selectedURLs.emplace_back(row.file.filePath);
    std::optional<std::string> query = searchMatchesQuery(rows);

    std::vector<FileItem> wholeFiles;
    std::set<URL> used;
    for (const SearchMatch& row : rows)
        if (std::optional<FileItem> item = wholeFileItemForSearchMatch(row, used)) wholeFiles.push_back(std::move(*item));
    std::set<std::string> rangedPaths;
    for (const SourceClipRanges& ranges : clipRanges) rangedPaths.insert(ranges.mediaURL);
    std::set<std::string> wholeFilePaths;
    for (const FileItem& item : wholeFiles) wholeFilePaths.insert(item.url.string());
    // Runs after planning because a hit alone is not enough: its file must appear in the planned
    // ranges.
    for (const SearchMatch& row : rows) {
        if (!searchMatchHasPlayableRange(row, wholeFilePaths, rangedPaths)) {
            m_desktop.setLastErrorMessage(std::string(kNoPlayableSearchRangeMessage));
            return;
        }
    }
    prepareSearchMatchMerge(std::move(wholeFiles), std::move(clipRanges), std::move(imageURLs), std::move(selectedURLs),
                            options, forceAsk, std::move(query));
}

// Hands the whole files to the merge state and carries the rest in the callback until they are
// ready. A request made while another is being prepared is dropped without a message.
void SearchState::prepareSearchMatchMerge(std::vector<FileItem> wholeFileItems,
                                          std::vector<SourceClipRanges> clipRanges, std::vector<URL> imageURLs,
                                          std::vector<URL> selectedURLs, const ClipExportOptions& options,
                                          bool forceAsk, std::optional<std::string> query) {
    if (m_merge.isPreparingMerge()) return;
    const QPointer<SearchState> self(this);
    m_merge.prepareMergeItems(
        std::move(wholeFileItems), [self, clipRanges = std::move(clipRanges), imageURLs = std::move(imageURLs),
                                    selectedURLs = std::move(selectedURLs), options, forceAsk,
                                    query = std::move(query)](std::vector<FileItem> prepared) {
            // The state may have gone while the files were being prepared; nothing is presented
            // then.
            if (!self) return;
            self->finishSearchMatchMerge(prepared, clipRanges, imageURLs, selectedURLs, options, forceAsk, query);
        });
}

// Plans the prepared files, joins them with the clip ranges and stills, and opens the review.
// Nothing is merged here: options, query and forceAsk travel on with the pending review.
void SearchState::finishSearchMatchMerge(const std::vector<FileItem>& items,
                                         const std::vector<SourceClipRanges>& clipRanges,
                                         const std::vector<URL>& imageURLs, const std::vector<URL>& selectedURLs,
                                         const ClipExportOptions& options, bool forceAsk,
                                         const std::optional<std::string>& query) {
    std::vector<SupercutWindow> windows;
    // A selection of only clips and images has no whole files, so the windows stay empty and the
    // planning of files is skipped.
    if (!items.empty()) {
        auto planned = mergeInputsFromItems(items);
        // A refusal comes back as a value, not an exception; its message is shown and no review
        // opens.
        if (const auto* refusal = std::get_if<MergeSelectionError>(&planned)) {
            m_desktop.setLastErrorMessage(refusal->message());
            return;
        }
        windows = timedSupercutWindows(std::get<MergeItemInputs>(planned).inputs);
    }
    std::vector<std::string> stills;
    for (const URL& url : imageURLs) stills.push_back(url.string());
    // One path per selected row, repeats included, so the inputs can be arranged by the selection
    // although they come from three separate lists.
    std::vector<std::string> order;
    for (const URL& url : selectedURLs) order.push_back(url.string());
    const std::vector<MediaComposition::Input> inputs = mergeSelectionInputs(clipRanges, stills, order, windows);
    if (inputs.empty()) return;
    m_merge.presentMergeReview(PendingMergeReview(inputs, options, query, forceAsk, classifySupercutIntent(inputs)));
}

}  // namespace tovrin

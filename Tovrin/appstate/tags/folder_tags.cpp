// The current folder's tags in the state: the index refresh and the badges,
// the browser tag filter's names and counts, the tagged-Moments search, tag
// navigation, seeking media and removing tags from files.
#include "Tovrin/appstate/tags/tags_state.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/search_tag_clause.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace tovrin {
// ---- The index and the badges

void TagsState::refreshFolderTags() {
    // Cancels the running index build, then advances the generation, so a callback from the
    // earlier build that still arrives no longer matches and is dropped.
    m_folderTagsTask.request_stop();
    const std::uint64_t generation = ++m_folderTagsGeneration;
    if (!userTags().makeStore() && !userTags().store()) {
        // A stop source without a stop state ignores request_stop, so the next refresh can cancel
        // this member without asking whether a build was ever started.
        m_folderTagsTask = std::stop_source(std::nostopstate);
        m_isRefreshingFolderTags = false;
        setFolderTags({});
        setFolderTagSummaries({});
        return;
    }
    // The folder is remembered by value because the user may leave it before the index arrives;
    // the callback compares it with the folder that is current then.
    const URL folder = m_locations.currentFolder();
    std::vector<std::filesystem::path> files;
    for (const FileItem& item : m_links.listedItems())
        if (!item.isDirectory) files.push_back(item.url);

    m_folderTagsTask = std::stop_source();
    m_isRefreshingFolderTags = true;
    const QPointer<TagsState> self(this);
    userTags().folderTagIndex(
        resolvedPath(folder), std::move(files), &resolveTagSource, m_folderTagsTask.get_token(),
        [self, generation, folder](std::optional<FolderTagIndex> index, std::exception_ptr error) {
            // A superseded callback must leave the refreshing flag alone, since the flag now
            // belongs to the newer refresh.
            if (!self || generation != self->m_folderTagsGeneration) return;
            self->m_isRefreshingFolderTags = false;
            if (!error && index && self->m_locations.currentFolder() == folder)
                self->applyFolderTagIndex(std::move(*index));
            // Sent for a failed build and for a folder that has since changed too, so a listener
            // learns that the refresh ended, not that new tags were applied.
            emit self->folderTagsRefreshEnded();
        });
}

// Stores the items before patching the badges, because patchFolderTagBadges reads them back from
// the model rather than from the index.
void TagsState::applyFolderTagIndex(FolderTagIndex index) {
    setFolderTags(std::move(index.items));
    setFolderTagSummaries(std::move(index.summaries));
    patchFolderTagBadges();

    // Ids of deleted tags leave the filter; an unloaded tag list proves nothing.
    const std::vector<Uuid>& filter = m_folderTagsModel.browserTagFilter();
    // Keeps the filter ids that the loaded tag list still knows, in their order. With filter {A,
    // B} and tags {A, C}, kept is {A} and the filter is set again; when nothing was dropped, the
    // setter is not called.
    const std::vector<UserTag>& tags = userTags().state().tags;
    if (!filter.empty() && !tags.empty()) {
        std::vector<Uuid> kept;
        for (const Uuid& id : filter)
            if (std::any_of(tags.begin(), tags.end(), [&](const UserTag& tag) { return tag.id == id; }))
                kept.push_back(id);
        if (kept != filter) setBrowserTagFilter(std::move(kept));
    }
    // Needed even when no badge was patched: swapping a range's tag for another leaves the range
    // count and so the badge equal, while the ids the tag filter looks at have changed.
    m_links.bumpBrowserItemsRevision();
}

// Compares each listed file's badge with the one the folder's tags now give, and edits just the
// differing ones in a single listing patch.
void TagsState::patchFolderTagBadges() {
    const auto& items = m_links.listedItems();
    const auto& tags = m_folderTagsModel.folderTags();
    // Holds positions in the listing, which stay valid because nothing between collecting and
    // applying them adds, removes or reorders items.
    std::vector<std::pair<std::size_t, std::optional<FileTagBadge>>> patches;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FileItem& item = items[i];
        if (item.isDirectory) continue;
        // Stays empty for a file without an entry in the folder's tags, so a badge left from
        // removed tags counts as a difference and is cleared.
        std::optional<FileTagBadge> badge;
        if (const auto found = tags.find(item.url.string()); found != tags.end())
            badge = FileTagBadge{found->second.wholeFile, found->second.rangeCount};
        if (badge != item.tagBadge) patches.emplace_back(i, std::move(badge));
    }
    if (patches.empty()) return;

    // One quiet change of the snapshot (the edit keeps every item in place),
    // so no refresh follows.
    std::map<URL, const FileItem*> patched;
    // The values point into the listed items, not to copies, so the edit below must change badges
    // in place; a reallocation of the items would leave these pointers dangling.
    for (const auto& patch : patches) patched.emplace(items[patch.first].url, &items[patch.first]);
    m_links.patchListing(
        [&](FolderSnapshot& snapshot) {
            // Moves the badges out of patches, so this edit is good for one run.
            for (auto& [position, badge] : patches) snapshot.items[position].tagBadge = std::move(badge);
        },
        [&](const FileItem& item) -> const FileItem* {
            const auto found = patched.find(item.url);
            return found == patched.end() ? nullptr : found->second;
        });
}

// ---- The tag filter's names and counts

void TagsState::toggleBrowserTagFilter(const Uuid& tagID) {
    // Works on a copy, as the change has to go through the setter. Order matters because
    // tagMomentsQuery builds its names in filter order: toggling A twice on {A, B} gives {B}, then
    // {B, A}.
    std::vector<Uuid> filter = m_folderTagsModel.browserTagFilter();
    if (std::find(filter.begin(), filter.end(), tagID) != filter.end())
        std::erase(filter, tagID);
    else
        filter.push_back(tagID);
    setBrowserTagFilter(std::move(filter));
}

// Looks in the folder's summaries first and falls back to the loaded tag list, which also knows
// tags that no file here carries. An id found in neither has no name.
std::optional<std::string> TagsState::tagDisplayName(const Uuid& tagID) const {
    for (const FolderTagSummary& summary : m_folderTagsModel.folderTagSummaries())
        if (summary.id == tagID) return summary.name;
    for (const UserTag& tag : userTags().state().tags)
        if (tag.id == tagID) return tag.name.display();
    return std::nullopt;
}

std::optional<std::pair<Uuid, std::string>> TagsState::browserTagFilterEntry(const Uuid& tagID) const {
    if (auto name = tagDisplayName(tagID)) return std::pair{tagID, std::move(*name)};
    return std::nullopt;
}

// Ids without a known name are left out, so the result can be shorter than the filter itself.
std::vector<std::pair<Uuid, std::string>> TagsState::browserTagFilterEntries() const {
    std::vector<std::pair<Uuid, std::string>> entries;
    for (const Uuid& id : m_folderTagsModel.browserTagFilter())
        if (auto entry = browserTagFilterEntry(id)) entries.push_back(std::move(*entry));
    return entries;
}

std::string TagsState::browserTagFilterSummary() const {
    QStringList names;
    for (const auto& entry : browserTagFilterEntries())
        names.push_back(QStringLiteral("\u201C") + QString::fromStdString(entry.second) + QStringLiteral("\u201D"));
    // The locale supplies the separators and the final joining word; in English, the names Beach
    // and Night give “Beach” and “Night”.
    return QLocale().createSeparatedList(names).toStdString();
}

// Counts the files that the tag filter would show but the media filters hide. With five matching
// files, of which the media filters accept three, the result is 2; without a tag filter or media
// filters it is 0.
std::int64_t TagsState::tagFilterHiddenFileCount() const {
    const std::vector<Uuid>& filter = m_folderTagsModel.browserTagFilter();
    if (filter.empty() || !m_links.hasMediaFilters()) return 0;
    const auto& tags = m_folderTagsModel.folderTags();
    std::int64_t hidden = 0;
    for (const FileItem& item : m_links.listedItems()) {
        if (item.isDirectory) continue;
        const auto found = tags.find(item.url.string());
        if (found != tags.end() && BrowserState::carriesAnyTag(found->second, filter) &&
            !m_links.matchesMediaFilters(item.mediaKind))
            ++hidden;
    }
    return hidden;
}

// ---- The tagged-Moments search

std::optional<std::string> TagsState::tagMomentsQuery(const std::vector<Uuid>& tagIDs) const {
    // The resulting text also serves as a marker: the methods below compare it with the search
    // text to tell whether the search is still theirs or was typed by the user. Unnamed ids are
    // skipped, and without any name there is no query.
    std::vector<std::string> names;
    for (const Uuid& id : tagIDs)
        if (auto name = tagDisplayName(id)) names.push_back(std::move(*name));
    if (names.empty()) return std::nullopt;
    return tagNamesQueryText(names);
}

// Needs a tag filter, a destination other than a Moment Watch, and at least one listed video or
// audio file that matches the filter.
bool TagsState::canShowTaggedMoments() const {
    const std::vector<Uuid>& filter = m_folderTagsModel.browserTagFilter();
    if (filter.empty() || m_locations.isMomentWatchDestination()) return false;
    const auto& tags = m_folderTagsModel.folderTags();
    return std::any_of(m_links.listedItems().begin(), m_links.listedItems().end(),
                       [&](const FileItem& item) {
                           if (item.isDirectory || (item.mediaKind != MediaKind::video && item.mediaKind != MediaKind::audio))
                               return false;
                           const auto found = tags.find(item.url.string());
                           return found != tags.end() && BrowserState::carriesAnyTag(found->second, filter);
                       });
}

// A saved search alone is not enough, because the user may have changed the scope or typed
// something else since entering; the scope and the exact query text must still match.
bool TagsState::isTagMomentsSearchActive() const {
    if (!m_folderTagsModel.browserTagMomentsSavedSearch() || m_links.searchScope() != SearchScope::transcripts) return false;
    const auto query = tagMomentsQuery(m_folderTagsModel.browserTagFilter());
    return query && *query == m_links.searchText();
}

void TagsState::showTaggedMoments() {
    if (!canShowTaggedMoments()) return;
    const auto query = tagMomentsQuery(m_folderTagsModel.browserTagFilter());
    if (!query) return;
    // Entering again keeps the search from before the first entry.
    if (!m_folderTagsModel.browserTagMomentsSavedSearch())
        setBrowserTagMomentsSavedSearch(BrowserTagMomentsSavedSearch{m_links.searchText(), m_links.searchScope()});
    // The two setters overwrite the user's search, so it has to be saved before this point.
    m_links.setSearchScope(SearchScope::transcripts);
    m_links.setSearchText(*query);
}

void TagsState::showTaggedMomentsForTag(const Uuid& tagID) {
    const std::vector<Uuid>& filter = m_folderTagsModel.browserTagFilter();
    if (std::find(filter.begin(), filter.end(), tagID) == filter.end()) {
        // The filter above is a reference to the model's own list, hence the copy; the setter must
        // run before showTaggedMoments, which reads the filter from the model again.
        std::vector<Uuid> extended = filter;
        extended.push_back(tagID);
        setBrowserTagFilter(std::move(extended));
    }
    showTaggedMoments();
}

void TagsState::showTaggedFiles() {
    // Taken as a copy, because the saved search is cleared two lines below while its scope and
    // text are still needed at the end.
    const auto saved = m_folderTagsModel.browserTagMomentsSavedSearch();
    if (!saved) return;
    setBrowserTagMomentsSavedSearch(std::nullopt);
    if (m_links.searchScope() != SearchScope::transcripts) return;
    const auto query = tagMomentsQuery(m_folderTagsModel.browserTagFilter());
    // Otherwise the user typed another search since entering, and it stays.
    if ((query && *query == m_links.searchText()) || m_folderTagsModel.browserTagFilter().empty()) {
        m_links.setSearchScope(saved->scope);
        m_links.setSearchText(saved->text);
    }
}

// Expects the model to hold the new filter already, with the old one passed in. If the search
// still shows the old filter's query, it follows the change: from {A} to {A, B} the text becomes
// the query for both, and from {A} to an empty filter the saved search comes back.
void TagsState::browserTagFilterDidChange(const std::vector<Uuid>& previous) {
    const auto saved = m_folderTagsModel.browserTagMomentsSavedSearch();
    if (!saved) return;
    const auto previousQuery = tagMomentsQuery(previous);
    if (m_links.searchScope() == SearchScope::transcripts && previousQuery && m_links.searchText() == *previousQuery) {
        if (!m_folderTagsModel.browserTagFilter().empty()) {
            if (const auto query = tagMomentsQuery(m_folderTagsModel.browserTagFilter())) m_links.setSearchText(*query);
            return;
        }
        setBrowserTagMomentsSavedSearch(std::nullopt);
        m_links.setSearchScope(saved->scope);
        m_links.setSearchText(saved->text);
        return;
    }
    // The user has changed the search since entering, so it stays as it is and the saved one is
    // forgotten; restoring it later would overwrite the user's text.
    setBrowserTagMomentsSavedSearch(std::nullopt);
}

// ---- Tag navigation

bool TagsState::folderExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }

// Returns the first candidate that exists, trying the current folder first if it is among them,
// which avoids leaving a folder that already has the tag. With candidates {A, B, C} and B current,
// the order is B, A, C. Cancellation leaves by exception, not by an empty result.
std::optional<TagsState::URL> TagsState::chooseTaggedFolder(const URL& currentFolder,
                                                          const std::vector<std::string>& candidates,
                                                          const PathExistence& exists, const std::stop_token& stop) {
    checkCancellation(stop);
    const std::string current = resolvedPath(currentFolder);
    std::vector<std::string> order;
    order.reserve(candidates.size());
    if (!current.empty() && std::find(candidates.begin(), candidates.end(), current) != candidates.end()) {
        order.push_back(current);
        for (const std::string& candidate : candidates)
            if (candidate != current) order.push_back(candidate);
    } else {
        order = candidates;
    }
    for (const std::string& path : order) {
        checkCancellation(stop);
        const bool found = !path.empty() && exists(path);
        // Checked again because the existence test may take long, and a folder found after
        // cancellation must not be returned.
        checkCancellation(stop);
        if (!found) continue;
        const std::string resolved = resolvedPath(path);
        // Gives back the caller's own spelling of the current folder. If it is open through a
        // link, its resolved path differs from its URL, and the caller's equality test would
        // otherwise start a needless navigation.
        return resolved == current ? currentFolder : URL(resolved);
    }
    return std::nullopt;
}

// Runs in stages: find candidate folders, choose one on a worker, navigate there if it is not the
// current folder, then apply the filter. Each stage first checks that no newer call has taken over
// and that the user has not moved on meanwhile.
void TagsState::filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder) {
    m_taggedFolderNavigationTask.request_stop();
    m_taggedFolderNavigationTask = std::stop_source();
    const std::uint64_t generation = ++m_tagNavigationGeneration;
    setManageTagsPresented(false);
    userTags().setPresented(false);

    struct Captured {
        URL folder;
        std::int64_t loadGeneration;
        LibraryDestination destination;
        std::string searchText;
        SearchScope searchScope;
    };
    // The browser's state at the moment of the request, against which later stages detect that the
    // user has moved on.
    const Captured captured{m_locations.currentFolder(), m_links.loadGeneration(), m_locations.libraryDestination(),
                            m_links.searchText(), m_links.searchScope()};
    const std::stop_token stop = m_taggedFolderNavigationTask.get_token();
    const QPointer<TagsState> self(this);
    // Whether this navigation is still the current one and not cancelled.
    const auto current = [self, generation, stop] {
        // Tests self first, so code that runs after this check on the same thread may use self
        // without testing it again.
        return self && generation == self->m_tagNavigationGeneration && !stop.stop_requested();
    };
    const auto ended = [self, current](bool applied) {
        // A superseded or cancelled navigation sends no signal, so a listener does not mistake its
        // end for that of the newer one.
        if (current()) emit self->tagNavigationFinished(applied);
    };
    const auto movedOn = [self, captured] {
        // Uses self unchecked, so it may be called only after current() has returned true.
        return self->m_links.loadGeneration() != captured.loadGeneration ||
               self->m_locations.currentFolder() != captured.folder ||
               self->m_locations.libraryDestination() != captured.destination ||
               self->m_links.searchText() != captured.searchText || self->m_links.searchScope() != captured.searchScope;
    };
    // The last step, also when no folder was found or it is the current one.
    const auto finish = [self, tagID, ended](std::optional<std::string> shown) {
        // Leaves other destinations, the viewer and any search text first, so that the tag filter
        // then acts on the plain folder listing. The filter is replaced by this one tag, not
        // extended.
        self->m_watches.showCurrentFolderDestination();
        if (self->m_links.viewerMode() != ViewerMode::browser) self->m_links.closeViewer();
        if (!self->m_links.searchText().empty()) self->m_links.setSearchText(std::string());
        self->setBrowserTagFilter({tagID});
        self->m_browserTagNavigation.set(BrowserTagNavigation{tagID, std::move(shown)});
        ended(true);
    };
    // An installed existence check takes precedence over the file system one.
    const PathExistence exists = m_taggedFolderExists ? m_taggedFolderExists : PathExistence(&TagsState::folderExists);
    const auto choose = [self, current, ended, movedOn, finish, captured, exists, stop](
                            std::vector<std::string> candidates) {
        if (!current()) return;
        // The existence checks touch the file system, so they run as a task. The task only carries
        // self along and does not use it; that waits for the queued call back on the application's
        // thread.
        self->m_services.tagWork->launch("tags.navigate", [self, current, ended, movedOn, finish, captured, exists, stop,
                                                 candidates = std::move(candidates)](std::stop_token own) {
            std::optional<URL> chosen;
            try {
                // Joins two reasons to stop, a newer navigation and the launcher's own token, into
                // the single token that chooseTaggedFolder accepts. A callback registered after
                // its token was stopped runs at once, so an early stop is not lost. The source is
                // declared first so that it outlives both callbacks.
                std::stop_source either;
                const std::stop_callback byCaller(stop, [&either] { either.request_stop(); });
                const std::stop_callback byLauncher(own, [&either] { either.request_stop(); });
                chosen = chooseTaggedFolder(captured.folder, candidates, exists, either.get_token());
            } catch (const CancellationError&) {
                return;
            }
            // Queued to the application object, so everything that reads or changes the state runs
            // on its thread. The checks are repeated there because time has passed since the
            // launch.
            QMetaObject::invokeMethod(
                qApp,
                [self, current, ended, movedOn, finish, captured, chosen] {
                    if (!current()) return;
                    if (movedOn()) {
                        ended(false);
                        return;
                    }
                    // No navigation is needed here. When no candidate exists the filter is still
                    // applied to the current folder, but no folder is reported as shown.
                    if (!chosen || *chosen == captured.folder) {
                        finish(chosen ? std::optional<std::string>(chosen->string()) : std::nullopt);
                        return;
                    }
                    const URL target = *chosen;
                    thenOn(
                        self->m_links.navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(target.string()))),
                        self.data(), [self, current, ended, finish, captured, target] {
                            if (!current()) return;
                            // The full movedOn test would fail here, since the folder has just
                            // changed on purpose. What must hold instead is that the target was
                            // reached and the search is still the captured one.
                            if (self->m_locations.currentFolder() != target ||
                                self->m_locations.isMomentWatchDestination() ||
                                self->m_links.searchText() != captured.searchText ||
                                self->m_links.searchScope() != captured.searchScope) {
                                ended(false);
                                return;
                            }
                            finish(target.string());
                        });
                },
                Qt::QueuedConnection);
        });
    };
    if (folder) {
        // A given folder is the sole candidate but still has to exist; otherwise the filter lands
        // on the current folder.
        choose({folder->toLocalFile().toStdString()});
        return;
    }
    // A failed lookup counts as no candidates, so the tag filter is still applied where the user
    // is.
    userTags().tagFolderPaths(tagID, [choose](std::vector<std::string> paths, std::exception_ptr error) {
        choose(error ? std::vector<std::string>() : std::move(paths));
    });
}

// ---- Seeking media

void TagsState::seekMedia(const URL& media, double seconds) {
    // Paths are compared in resolved form, so a file opened through another spelling of its path
    // still counts as the one loaded.
    const std::string target = resolvedPath(media);
    if (m_links.viewerMode() == ViewerMode::audio) {
        const auto& audio = m_viewers.audioViewerState();
        // The loaded audio can have a URL that is not a local file; such a URL has no path to
        // compare and falls through to opening the media.
        if (audio && audio->loadedURL() && audio->loadedURL()->isLocalFile() &&
            resolvedPath(URL(audio->loadedURL()->toLocalFile().toStdString())) == target) {
            m_viewers.viewerCalls().seekAudio(*audio, seconds);
            m_viewers.viewerCalls().playAudio(*audio);
            return;
        }
    }
    if (m_links.viewerMode() == ViewerMode::video) {
        const auto& video = m_viewers.videoViewerState();
        if (video && video->loadedURL() && resolvedPath(*video->loadedURL()) == target) {
            m_viewers.viewerCalls().seekVideoFromTranscript(*video, seconds);
            return;
        }
    }
    // Reached when the open viewer does not hold this file, or none is open; the viewer then opens
    // the media with the requested time.
    m_links.openDirectViewer(media, seconds, true, TranscriptSidecar::exists(media));
}

// ---- Removing tags from files

BrowserTagRemovalEligibility TagsState::tagRemovalEligibility(const std::vector<FileItem>& items) const {
    // Sums up what a removal would touch. Take one file with whole-file tags A and B, and another
    // with whole-file tag A and three ranges tagged C: that gives two tagged files, three
    // whole-file tags, one file with three Moments and three distinct tags.
    const auto& tags = m_folderTagsModel.folderTags();
    BrowserTagRemovalEligibility eligibility;
    std::set<Uuid> tagIDs;
    for (const FileItem& item : items) {
        if (item.isDirectory) continue;
        const auto found = tags.find(item.url.string());
        // Untagged files do not enter the URL list, so a removal is requested just for files that
        // have something to remove.
        if (found == tags.end() || found->second.tagIDs.empty()) continue;
        const FolderItemTags& entry = found->second;
        eligibility.urls.push_back(item.url);
        ++eligibility.totalTaggedFileCount;
        tagIDs.insert(entry.tagIDs.begin(), entry.tagIDs.end());
        if (!entry.wholeFile.empty()) {
            ++eligibility.fileCountWithWholeFileTags;
            eligibility.wholeFileTagCount += std::int64_t(entry.wholeFile.size());
        }
        if (entry.rangeCount > 0) {
            ++eligibility.fileCountWithMoments;
            eligibility.momentCount += entry.rangeCount;
        }
    }
    // Comes from the set, so a tag shared by several files counts once here, while
    // wholeFileTagCount counts it for each file.
    eligibility.distinctTagCount = std::int64_t(tagIDs.size());
    return eligibility;
}

BrowserTagRemovalEligibility TagsState::currentTagRemovalEligibility() {
    if (m_links.viewerMode() != ViewerMode::browser || m_locations.isMomentWatchDestination())
        return BrowserTagRemovalEligibility::empty();
    // The selection wins; the focused item stands in only when nothing is selected.
    std::vector<FileItem> items = m_links.selectedItems();
    if (items.empty())
        if (auto focused = m_links.selectedItem()) items.push_back(std::move(*focused));
    return tagRemovalEligibility(items);
}

// Acts on the URLs gathered when the eligibility was computed, without looking at the present
// selection, so the files are the ones the counts described.
void TagsState::removeFileTags(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done) {
    userTags().removeFileTags(eligibility.urls, false, std::move(done));
}

void TagsState::removeFileTagsAndMoments(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done) {
    // Differs from removeFileTags only in the flag, which extends the removal to the Moments.
    userTags().removeFileTags(eligibility.urls, true, std::move(done));
}

}  // namespace tovrin

// Tags and time: what the tag commands act on, the two-step Moment mark and
// the instant at the playhead, the tagged ranges of the open file for the
// viewers' lane, and the actions on a tag's ranges in one file (clips,
// merged output, the tag's Moments in the file's folder).
#include "Tovrin/appstate/tags/tags_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QPointer>

#include <cmath>

namespace tovrin {

namespace {

// Below 0 and not a number become 0; +infinity stays (it builds no interval).
double clampedPlayhead(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

}  // namespace

// ---- What the tag commands act on

std::vector<UserTagSelection> TagsState::currentTagSelections() {
    // The mode is tested first, so with a viewer open neither a shown Moment Watch nor the
    // browser's own selection is read.
    if (m_links.viewerMode() != ViewerMode::browser) {
        const auto item = m_links.selectedItem();
        if (!item || item->isDirectory) return {};
        return {{item->url, UserTagExtent::wholeFile()}};
    }
    if (m_locations.isMomentWatchDestination()) {
        const MomentWatchLiveState* live = m_watches.currentMomentWatchState();
        if (!live) return {};
        const auto& selected = m_watches.selectedMomentIDs();
        std::vector<UserTagSelection> selections;
        for (const MomentMatch& match : live->matches) {
            // Walking the matches instead of the ids skips a selected id that has no match, and
            // gives one selection per Moment even when two lie in the same file.
            if (!selected.contains(match.id())) continue;
            selections.push_back({match.mediaPath, match.taggedExtent ? *match.taggedExtent
                                                                      : UserTagExtent::range(match.interval)});
        }
        return selections;
    }
    std::vector<FileItem> items = m_links.selectedItems();
    // The focused item stands in only for an empty selection: with two folders selected the result
    // is empty, not the focused file.
    if (items.empty())
        if (auto focused = m_links.selectedItem()) items.push_back(std::move(*focused));
    std::vector<UserTagSelection> selections;
    for (const FileItem& item : items)
        if (!item.isDirectory) selections.push_back({item.url, UserTagExtent::wholeFile()});
    return selections;
}

// ---- Marking at the playhead

std::optional<double> TagsState::pendingTagRangeStartSeconds(const std::optional<URL>& media) const {
    const auto& pending = m_pendingTagRangeStart.get();
    if (!media || !pending || pending->url != *media) return std::nullopt;
    return pending->seconds;
}

std::string TagsState::tagRangeBoundaryMessage(double startSeconds) {
    return "Move past the Moment start (" + MomentCitation::timestamp(startSeconds) + ") before tagging the Moment.";
}

// The stored start decides which press this is. With none, a press at 12.5 stores 12.5 and returns
// false; a press at 20 in the same file then asks for a sheet over 12.5 to 20 and returns true if
// it opened. A start left in another file counts as none and is replaced, since there is one slot.
bool TagsState::markTagRangeBoundary(const URL& media, const std::optional<Uuid>& presentationHost,
                                    double playheadSeconds) {
    const auto start = pendingTagRangeStartSeconds(media);
    if (!start) {
        const double seconds = clampedPlayhead(playheadSeconds);
        // An infinite start could never be passed: no mark.
        if (std::isfinite(seconds)) setPendingTagRangeStart(PendingTagRangeStart{media, seconds});
        return false;
    }
    // The raw playhead is compared, not a clamped one: not a number compares false and a negative
    // is never past a start clamped to 0, so both reach the message below.
    if (playheadSeconds > *start) {
        const auto interval = MomentInterval::ifValid(*start, playheadSeconds);
        // The ends are compared again as the interval holds them, so equal ends get the message
        // instead of a zero-length tag.
        if (interval && interval->startSeconds() != interval->endSeconds()) {
            const UserTagSelection selection{media, UserTagExtent::range(*interval)};
            // The outcome is read back from the controller. Being presented is not proof enough,
            // since a sheet already open for something else would pass, so its selections must
            // match too.
            userTags().presentSheet({selection}, presentationHost);
            // A busy controller opens nothing; the start stays for the next try.
            if (!userTags().isPresented() || userTags().sheetSelections() != std::vector{selection}) return false;
            setPendingTagRangeStart(std::nullopt);
            return true;
        }
    }
    m_desktop.setLastErrorMessage(tagRangeBoundaryMessage(*start));
    return false;
}

void TagsState::tagAtPlayhead(const URL& media, const std::optional<Uuid>& presentationHost, double playheadSeconds) {
    const double seconds = clampedPlayhead(playheadSeconds);
    const auto instant = MomentInterval::ifValid(seconds, seconds);
    // Leaving before the next line keeps the pending start when the playhead gives no interval.
    if (!instant) return;
    setPendingTagRangeStart(std::nullopt);
    userTags().presentSheet({{media, UserTagExtent::range(*instant)}}, presentationHost);
}

// ---- The ranges of the open file

void TagsState::loadViewerTagRanges(const std::optional<URL>& media, bool clearsTagMatchRows) {
    m_viewerTagRangesTask.request_stop();
    m_viewerTagRangesTask = std::stop_source(std::nostopstate);
    // A stopped load's callback returns before it reaches the flag, so the flag is reset here.
    m_isLoadingViewerTagRanges = false;
    // Another file starts empty; the same file keeps its ranges while they reload.
    if (m_viewerTagRangesURL.get() != media) setViewerTagRanges({});
    // Set after the old list is emptied, so that an observer never sees the previous file's ranges
    // under the new file, and before the load starts, because its callback compares against it.
    setViewerTagRangesURL(media);
    if (!media || (!userTags().makeStore() && !userTags().store())) {
        setViewerTagRanges({});
        setViewerTagRangesURL(std::nullopt);
        return;
    }
    m_viewerTagRangesTask = std::stop_source();
    m_isLoadingViewerTagRanges = true;
    const std::stop_token stop = m_viewerTagRangesTask.get_token();
    // cancelTagWork does not stop this load, so the callback checks through the QPointer that the
    // object still exists.
    const QPointer<TagsState> self(this);
    const URL url = *media;
    userTags().mediaTagRanges(url, stop, [self, stop, url, clearsTagMatchRows](std::vector<ViewerTagRange> ranges,
                                                                                 std::exception_ptr error) {
        if (!self || stop.stop_requested()) return;
        // Cleared before the error test, so a failed load also counts as ended.
        self->m_isLoadingViewerTagRanges = false;
        if (error || self->m_viewerTagRangesURL.get() != url) return;
        self->setViewerTagRanges(std::move(ranges));
        // Dropped only once the new ranges are stored; a failed load leaves the decorations alone.
        if (clearsTagMatchRows) self->m_links.clearTagMatchRowsOf(url);
    });
}

std::vector<ViewerTagRange> TagsState::tagRangesForMedia(const std::optional<URL>& media) const {
    if (!media || m_viewerTagRangesURL.get() != media) return {};
    return m_viewerTagRanges.get();
}

// ---- Actions on a tag's ranges

std::optional<ClipExportRequest> TagsState::tagRangesRequest(const URL& media, const std::vector<MomentInterval>& ranges,
                                                            bool merged) const {
    if (ranges.empty()) return std::nullopt;
    ClipExportRequest request;
    request.mediaURL = media.string();
    for (const MomentInterval& range : ranges) request.ranges.push_back({range.startSeconds(), range.endSeconds()});
    request.merged = merged;
    // Read anew for each request, so changed options reach the next export; the padding set below
    // changes this request and not the stored defaults.
    request.options = ClipExportOptions::load(*m_services.defaults);
    // The clips cover exactly the tagged seconds, whatever padding is stored.
    request.options.paddingSeconds = 0;
    return request;
}

void TagsState::exportTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) {
    const auto request = tagRangesRequest(media, ranges, false);
    if (!request) return;
    MergeExportCalls& calls = m_merge.exportCalls();
    if (calls.exportRequest(*m_services.clipExports, *request)) return;
    m_desktop.setLastErrorMessage(calls.lastNote(*m_services.clipExports));
}

void TagsState::mergeTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) {
    if (const auto request = tagRangesRequest(media, ranges, true)) m_merge.reviewMergedExport(*request);
}

void TagsState::showMomentsForTag(const Uuid& tagID, const URL& media, std::function<void()> done) {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(parentDirectoryPath(media.native())));
    const QPointer<TagsState> self(this);
    // Shared by the paths below, so done also runs when the navigation was not applied or the user
    // went elsewhere. An empty done is allowed.
    const auto finish = [done = std::move(done)] {
        if (done) done();
    };
    // The Moments search reads the folder's tags: it waits for their refresh.
    const auto showOnceTagsAreIn = [self, tagID, finish] {
        // Taken from the locations area, not built from media, so the later test compares two
        // currentFolder values and another spelling of the same path cannot fail it.
        const URL shown = self->m_locations.currentFolder();
        const auto show = [self, tagID, shown, finish] {
            // The user went elsewhere meanwhile: the search stays theirs.
            if (self->m_locations.currentFolder() == shown &&
                self->m_folderTagsModel.browserTagFilter() == std::vector<Uuid>{tagID})
                self->showTaggedMoments();
            finish();
        };
        // With no refresh running there may be no signal to wait for, so the search is shown at
        // once.
        if (!self->isRefreshingFolderTags()) {
            show();
            return;
        }
        // The lambda must disconnect itself but is created before connect returns the handle, so
        // both share it through this pointer. Disconnecting makes it run once; otherwise each
        // later refresh would show the search again.
        auto refreshed = std::make_shared<QMetaObject::Connection>();
        *refreshed = connect(self.data(), &TagsState::folderTagsRefreshEnded, self.data(), [refreshed, show] {
            QObject::disconnect(*refreshed);
            show();
        });
    };
    auto navigation = std::make_shared<QMetaObject::Connection>();
    *navigation = connect(this, &TagsState::tagNavigationFinished, this,
                          [navigation, showOnceTagsAreIn, finish](bool applied) {
                              QObject::disconnect(*navigation);
                              // The signal names no tag, so another tag's navigation can end this
                              // wait; the filter test in show then keeps the search from opening,
                              // and done still runs.
                              if (applied) showOnceTagsAreIn();
                              else finish();
                          });
    // Called last, with the connection in place, so that a navigation ending before this call
    // returns is still heard.
    filterBrowserByTag(tagID, folder);
}

}  // namespace tovrin

// The tag sheet's opening, its record of changes and its Cancel, the range
// rules of editing a Moment at a playhead, the edits themselves, and the
// tagged ranges of one file.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/core/thread_call.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/timecode/time_code.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <unordered_set>

namespace tovrin {

// ---- The sheet

void UserTagController::presentSheet(std::vector<UserTagSelection> selections, std::optional<Uuid> presentationHost) {
    // A running change blocks a new sheet because finishSheetRevert() still reads the record and
    // the saved history that this method overwrites. An empty selection leaves nothing to tag.
    if (m_isBusy.get() || selections.empty()) return;
    // Either an open store or the means to make one is enough here; with neither, no edit made in
    // the sheet could be kept.
    if (!m_store.get() && !m_makeStore) return;
    m_presentationHost.set(presentationHost);
    sheet().setDraft({});
    // The sheet gets its copy before the next line moves the list into m_sheetSelections; swapping
    // the two would hand it a moved-from vector.
    sheet().select(selections);
    m_sheetSelections.set(std::move(selections));
    // An empty record, as opposed to no record, stands for an open sheet with nothing changed yet.
    // It replaces whatever a previous sheet left behind.
    m_sheetChanges.emplace();
    // Undo is kept first and redo second; finishSheetRevert() puts them back in that order after a
    // complete Cancel.
    m_historyBeforeSheet = {m_undo, m_redo};
    m_isPresented.set(true);
}

void UserTagController::setPresented(bool presented) {
    // Dropping the record is what makes the sheet's changes final: without it cancelSheet() has
    // nothing to revert and merely closes.
    if (!presented) m_sheetChanges.reset();
    m_isPresented.set(presented);
}

void UserTagController::finishSheet() { setPresented(false); }

void UserTagController::cancelSheet() {
    if (m_isBusy.get()) return;
    const auto store = m_store.get();
    // With no record, an empty one or no store there is nothing to take back, so Cancel closes at
    // once and no work is launched.
    if (!m_sheetChanges || m_sheetChanges->empty() || !store) {
        setPresented(false);
        return;
    }
    // The flag stays up until finishSheetRevert() lowers it, which keeps a second Cancel or a new
    // sheet from starting in the meantime.
    m_isBusy.set(true);
    setErrorMessage(std::nullopt);
    const QPointer<UserTagController> self(this);
    // The worker walks its own copy of the record, so nothing it does touches m_sheetChanges. The
    // controller's copy is brought up to date afterwards from the count the worker sends back.
    m_launcher.launch("user-tags.sheet-revert", [self, store, changes = *m_sheetChanges](std::stop_token) {
        // Newest first; the first the store refuses stops the rest.
        std::optional<UserTagArchive> reverted;  // the tags as the last revert left them
        std::size_t count = 0;
        std::exception_ptr failure;
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            try {
                // Each revert returns the whole state after it, so the last one replaces the
                // earlier ones. With changes A, B, C and A refused, C and B are reverted, count is
                // 2 and this holds the tags as they were after B went.
                reverted = std::move(store->revert(**change).after);
                ++count;
            } catch (...) {
                failure = std::current_exception();
                break;
            }
        }
        // Members are changed only in this posted callback, not on the worker; if the controller
        // is gone by then, the result has nowhere to go.
        postWhileAlive(self, [reverted = std::move(reverted), count, failure](UserTagController& controller) mutable {
            controller.finishSheetRevert(std::move(reverted), count, failure);
        });
    });
}

void UserTagController::finishSheetRevert(std::optional<UserTagArchive> reverted, std::size_t revertedCount,
                                          std::exception_ptr failure) {
    // This comes before the failure test because the reverts that succeeded have already changed
    // the store. If the very first was refused there is no archive, and the shown state stays.
    if (reverted) m_state.set(std::move(*reverted));
    if (!failure) {
        // With every sheet change taken back, the steps they added to undo and redo refer to
        // changes that no longer hold, so both go back to what they were at opening.
        m_undo = m_historyBeforeSheet.first;
        m_redo = m_historyBeforeSheet.second;
        updateActionNames();
        // The record goes before the sheet closes; setPresented(false) would drop it as well.
        m_sheetChanges.reset();
        notifyChange();
        setPresented(false);
    } else {
        // The ones taken back leave the record; the refused one and older stay.
        if (m_sheetChanges)
            m_sheetChanges->resize(m_sheetChanges->size() - std::min(revertedCount, m_sheetChanges->size()));
        // The sheet stays open with its shortened record, so another Cancel starts again at the
        // refused change. With 5 recorded and 2 taken back, 3 remain and the third is tried first.
        // The min above keeps the subtraction from wrapping below zero.
        sheet().setErrorMessage(std::string(kSheetRevertStoppedMessage));
        notifyChange();
    }
    // Lowered before the signal, so that a listener which starts another change from it is not
    // turned away as busy.
    m_isBusy.set(false);
    emit changeFinished();
}

// ---- Range rules
//
// Every tolerance compares whole microseconds: the raw difference of two
// doubles puts 60.001 within a millisecond of 60 but 3600.001 beyond 3600.

std::optional<MomentInterval> UserTagController::rangeStartingAtPlayhead(double start, double end, double playhead) {
    // The new start may lie before the old one as well as after it: for 5 to 10, a playhead at 3
    // gives 3 to 10. The negated comparison also refuses an end that is not a number.
    if (!std::isfinite(playhead) || playhead < 0 || !(playhead < end)) return std::nullopt;
    // A playhead on the present start, or within the tolerance of it, would change nothing worth
    // recording and is refused.
    if (!(std::abs(microsecondsBetween(playhead, start)) > kPlayheadBoundaryToleranceMicroseconds)) return std::nullopt;
    return MomentInterval::ifValid(playhead, end);
}

std::optional<MomentInterval> UserTagController::rangeEndingAtPlayhead(std::optional<double> duration, double start,
                                                                       double end, double playhead) {
    // No upper limit is set by the old end, so a Moment can grow: for 5 to 10, a playhead at 12
    // gives 5 to 12 if the duration allows it.
    if (!std::isfinite(playhead) || !(start < playhead)) return std::nullopt;
    if (!(std::abs(microsecondsBetween(playhead, end)) > kPlayheadBoundaryToleranceMicroseconds)) return std::nullopt;
    double newEnd = playhead;
    // An unknown, infinite, zero or negative duration sets no limit, and the playhead is then
    // taken as it is.
    if (duration && std::isfinite(*duration) && *duration > 0 && *duration < playhead) {
        // A playhead slightly past the end of the media is pulled back to the duration; one that
        // overshoots by the tolerance or more is refused.
        if (!(microsecondsBetween(playhead, *duration) < kDurationOvershootToleranceMicroseconds)) return std::nullopt;
        newEnd = *duration;
    }
    // Moved onto the duration, the end may now sit at or before the start.
    if (newEnd <= start) return std::nullopt;
    return MomentInterval::ifValid(start, newEnd);
}

std::optional<std::pair<MomentInterval, MomentInterval>> UserTagController::rangesSplitAtPlayhead(double start,
                                                                                                  double end,
                                                                                                  double playhead) {
    // A Moment of a single instant has no inside to split, and a playhead on either edge would
    // leave one half with no length.
    if (start == end || !std::isfinite(playhead) || !(start < playhead && playhead < end)) return std::nullopt;
    // The halves share the playhead as their common edge: 10 to 20 split at 14 gives 10 to 14 and
    // 14 to 20, with no gap. Either both are valid or there is no split.
    const auto first = MomentInterval::ifValid(start, playhead);
    const auto second = MomentInterval::ifValid(playhead, end);
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

// ---- Edits

void UserTagController::trimMomentStart(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                        const MomentInterval& range, double playhead, EditDone done) {
    // The range is worked out before any file or store is touched, so a refused playhead is
    // reported at once and done runs before this method returns.
    const auto trimmed = rangeStartingAtPlayhead(range.startSeconds(), range.endSeconds(), playhead);
    if (!trimmed) {
        setErrorMessage(std::string(kStartAfterEndMessage));
        if (done) done(false);
        return;
    }
    replaceMomentAfterVerifying(url, std::move(tagIDs), range, {*trimmed}, kTrimMomentActionName, std::move(done));
}

void UserTagController::trimMomentEnd(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                      const MomentInterval& range, double playhead, std::optional<double> duration,
                                      EditDone done) {
    // Unlike the start, the end depends on the media's duration, and an unknown one is passed on
    // as no value.
    const auto trimmed = rangeEndingAtPlayhead(duration, range.startSeconds(), range.endSeconds(), playhead);
    if (!trimmed) {
        setErrorMessage(std::string(kEndBeforeStartMessage));
        if (done) done(false);
        return;
    }
    replaceMomentAfterVerifying(url, std::move(tagIDs), range, {*trimmed}, kTrimMomentActionName, std::move(done));
}

void UserTagController::splitMomentAtPlayhead(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                              const MomentInterval& range, double playhead, EditDone done) {
    const auto halves = rangesSplitAtPlayhead(range.startSeconds(), range.endSeconds(), playhead);
    if (!halves) {
        setErrorMessage(std::string(kSplitOutsideMessage));
        if (done) done(false);
        return;
    }
    // Two new ranges replace the one old range within a single change, so one undo step brings the
    // whole Moment back.
    replaceMomentAfterVerifying(url, std::move(tagIDs), range, {halves->first, halves->second},
                                kSplitMomentActionName, std::move(done));
}

void UserTagController::replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                           const MomentInterval& range, const MomentInterval& newRange,
                                           const std::string& actionName, EditDone done) {
    // The caller's range is taken as given; the playhead rules above are not applied to it.
    replaceMomentAfterVerifying(url, std::move(tagIDs), range, {newRange}, actionName, std::move(done));
}

void UserTagController::removeMoments(const std::filesystem::path& url, std::vector<TagMoment> moments,
                                      EditDone done) {
    if (moments.empty()) {
        if (done) done(false);
        return;
    }
    changeVerifiedSource(
        url,
        [moments = std::move(moments)](UserTagStore& store, const Uuid& source) {
            // A set, so a Moment listed twice is removed once. The source id comes from the
            // verified file, not from the caller, and is the same for all the targets.
            std::unordered_set<UserTagMomentRemovalTarget> targets;
            for (const TagMoment& moment : moments) targets.insert({moment.tagID, source, moment.range});
            return store.remove(UserTagRemovalScope::moments(std::move(targets)));
        },
        std::move(done));
}

void UserTagController::replaceMomentAfterVerifying(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                                    const MomentInterval& range, std::vector<MomentInterval> newRanges,
                                                    std::string actionName, EditDone done) {
    // With no tags there is no assignment to move; the caller hears false and no message is shown.
    if (tagIDs.empty()) {
        if (done) done(false);
        return;
    }
    changeVerifiedSource(
        url,
        [tagIDs = std::move(tagIDs), range, newRanges = std::move(newRanges),
         name = std::move(actionName)](UserTagStore& store, const Uuid& source) {
            // The factory returns a callable that is run on the store straight away. It gets the
            // old range and its replacements together, so trimming, splitting and setting a range
            // differ only in the list of new ranges.
            return makeReplaceMomentsChange(tagIDs, source, {range}, newRanges, name)(store);
        },
        std::move(done));
}

void UserTagController::changeVerifiedSource(
    const std::filesystem::path& url, std::function<UserTagChange(UserTagStore& store, const Uuid& sourceID)> operation,
    EditDone done) {
    // Both the changeFinished slot and the refusal paths need to report, so the callback is
    // wrapped once, with its null check, and copied into each.
    const auto finish = [done = std::move(done)](bool changed) {
        if (done) done(changed);
    };
    // The id is looked up afresh for each edit, so tags are not written for a file that has since
    // been replaced by another.
    verifySources({url}, [this, operation = std::move(operation), finish](std::set<Uuid> sourceIDs,
                                                                         std::exception_ptr error) {
        if (error) {
            setErrorMessage(std::string(kStorageUnreadableChangeMessage));
            finish(false);
            return;
        }
        // No error and no id means the file was looked at but no stored source fits it any more:
        // it is gone, or other content took its place.
        if (sourceIDs.empty()) {
            setErrorMessage(std::string(kStaleChangeMessage));
            finish(false);
            return;
        }
        // The connection is shared so that the slot can cut itself off when it runs. It is made
        // before the request, so a change that finishes during the call is still heard.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &UserTagController::changeFinished, this, [this, connection, finish] {
            // Cut before reporting: if done starts another edit, its changeFinished must not call
            // this slot a second time. Success is read from the controller having no error
            // message.
            QObject::disconnect(*connection);
            finish(!errorMessage().has_value());
        });
        // A change already running refuses this one: the Moment stays as it
        // was and the user hears why, rather than seeing the edit close.
        if (!requestChange(
                [operation, source = *sourceIDs.begin()](UserTagStore& store) { return operation(store, source); })) {
            // A refused request sends no signal of its own. Left connected, the slot would answer
            // to the end of the change already running and call done again.
            QObject::disconnect(*connection);
            finish(false);
        }
    });
}

void UserTagController::verifySources(std::vector<std::filesystem::path> urls, SourceIDsResult done,
                                      std::stop_token stop) {
    const QPointer<UserTagController> self(this);
    resolvedStore([this, self, urls = std::move(urls), done = std::move(done),
                   stop](std::shared_ptr<UserTagStore> store, std::exception_ptr error) mutable {
        if (error) {
            done({}, error);
            return;
        }
        m_launcher.launch("user-tags.verify", [self, store, urls = std::move(urls), done = std::move(done),
                                               stop](std::stop_token own) mutable {
            std::set<Uuid> verified;
            std::exception_ptr failure;
            try {
                // Two parties can stop the work, the caller and the launcher, and the lookup takes
                // one token. Either callback trips the joint source, which is declared first so
                // that it outlives both callbacks.
                std::stop_source either;
                const std::stop_callback byCaller(stop, [&either] { either.request_stop(); });
                const std::stop_callback byLauncher(own, [&either] { either.request_stop(); });
                verified = verifiedSourceIDs(*store, urls, either.get_token());
            } catch (...) {
                failure = std::current_exception();
            }
            postWhileAlive(self, [verified = std::move(verified), failure, stop, done = std::move(done)](
                                     UserTagController&) mutable {
                // The caller may stop after the lookup ended but before this runs, so the token is
                // read again here. The caller then gets a cancellation and an empty set, not a
                // late answer.
                if (!failure && stop.stop_requested()) failure = std::make_exception_ptr(CancellationError());
                if (failure) verified.clear();
                done(std::move(verified), failure);
            });
        });
    });
}

std::set<Uuid> UserTagController::verifiedSourceIDs(const UserTagStore& store,
                                                    const std::vector<std::filesystem::path>& urls,
                                                    const std::stop_token& stop) {
    // Each file is observed at its own resolved path (a link to a file
    // matches by its target), and only the stored sources that could be it
    // are read: a file is its source by identity wherever it was tagged, so
    // its folder need not be listed.
    std::vector<UserTagSource> observed;
    for (const auto& url : urls) {
        checkCancellation(stop);
        // Gone or not a regular file: nothing of it is current.
        if (auto source = store.observeNewSource(url.string())) observed.push_back(std::move(*source));
    }
    checkCancellation(stop);
    // All the files are looked up in one call, and the candidates are then matched to each file in
    // memory.
    const std::vector<UserTagSource> candidates = store.storedSourcesOfFiles(observed, stop);
    checkCancellation(stop);

    std::set<Uuid> ids;
    // These point into observed, which must not grow from here on.
    std::vector<const UserTagSource*> unmatched;  // files no stored source is by identity
    for (const UserTagSource& file : observed) {
        bool matched = false;
        for (const UserTagSource& stored : candidates) {
            // There is no break after a match, so every stored source with this file's identity is
            // included.
            if (!stored.hasSameIdentity(file)) continue;
            ids.insert(stored.id);
            matched = true;
        }
        // Only files without an identity match go on to the looser test below, so a copy's name,
        // size and date cannot add ids to a file already recognised.
        if (!matched) unmatched.push_back(&file);
    }
    // A copy put in the file's place (another file resource, same name) is
    // the tagged file only while it has the size and date the tags were
    // recorded with; any other file there is not.
    for (const UserTagSource* file : unmatched) {
        for (const UserTagSource& stored : candidates) {
            // All three must agree. A stored 2000-byte file replaced by one of 2001 bytes at the
            // same path fails on the size, and its path is not resolved at all.
            if (stored.byteCount == file->byteCount && stored.modifiedAt == file->modifiedAt &&
                resolvedPath(stored.path) == file->path)
                ids.insert(stored.id);
        }
    }
    return ids;
}

// ---- The ranges of one file

std::vector<ViewerTagRange> UserTagController::tagRangesOfSource(const UserTagArchive& archive,
                                                                 const UserTagSource& observed) {
    const auto source = std::find_if(archive.sources.begin(), archive.sources.end(),
                                     [&](const UserTagSource& stored) { return stored.hasSameIdentity(observed); });
    // A file that was not tagged before has no stored source, which is an ordinary empty result
    // and not an error.
    if (source == archive.sources.end()) return {};
    std::map<Uuid, const UserTag*> tagsByID;
    // The map points into the archive, which the caller keeps alive for the whole call.
    for (const UserTag& tag : archive.tags) tagsByID.emplace(tag.id, &tag);

    // Interval -> display name -> tag id; a second tag of one name replaces the first.
    std::map<MomentInterval, std::map<std::string, Uuid>> byInterval;
    for (const UserTagAssignment& assignment : archive.assignments) {
        if (assignment.target.sourceID != source->id) continue;
        const auto& interval = assignment.target.extent.interval();
        // An assignment to the whole file has no interval and so no place among the ranges.
        if (!interval) continue;
        // An assignment may still carry an id that was redirected to another tag. The replacement
        // is used, so both show under one name and, on the same interval, merge into one entry.
        const auto redirected = archive.redirects.find(assignment.tagID);
        const Uuid tagID = redirected != archive.redirects.end() ? redirected->second : assignment.tagID;
        const auto tag = tagsByID.find(tagID);
        // An assignment whose tag the archive does not list has no name to show and is passed
        // over.
        if (tag == tagsByID.end()) continue;
        byInterval[*interval][tag->second->name.display()] = tagID;
    }

    std::vector<ViewerTagRange> ranges;
    ranges.reserve(byInterval.size());
    for (const auto& [interval, names] : byInterval) {
        std::vector<std::pair<std::string, Uuid>> ordered(names.begin(), names.end());
        // The inner map is ordered by raw bytes, which is not the order wanted for display, so the
        // names are sorted again.
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return ViewerTagRange::tagNameLess(a.first, b.first); });
        ViewerTagRange range{interval, {}, {}};
        // The two lists stay in step: tagIDs at an index belongs to the name at that index. Two
        // tags on 5 to 10 give one range with two entries in each list.
        for (const auto& [name, id] : ordered) {
            range.tags.push_back(name);
            range.tagIDs.push_back(id.string());
        }
        ranges.push_back(std::move(range));
    }
    std::sort(ranges.begin(), ranges.end(), ViewerTagRange::startsBefore);
    return ranges;
}

void UserTagController::mediaTagRanges(const std::filesystem::path& url, std::stop_token stop, TagRangesResult done) {
    const QPointer<UserTagController> self(this);
    resolvedStore([this, self, url, stop, done = std::move(done)](std::shared_ptr<UserTagStore> store,
                                                                  std::exception_ptr error) mutable {
        // A stop that arrived while the store was being resolved is turned into an error here,
        // before any work is launched.
        if (!error && stop.stop_requested()) error = std::make_exception_ptr(CancellationError());
        if (error) {
            done({}, error);
            return;
        }
        m_launcher.launch("user-tags.media-ranges", [self, store, url, stop,
                                                     done = std::move(done)](std::stop_token) mutable {
            std::vector<ViewerTagRange> ranges;
            std::exception_ptr failure;
            try {
                checkCancellation(stop);
                // The random id only fills the field: tagRangesOfSource() finds the stored source
                // by file identity and uses that source's id from then on.
                const UserTagSource observed =
                    UserTagSource::observe(url.string(), Uuid::random(), false, store->volumes());
                ranges = tagRangesOfSource(store->archiveForObservedSources({observed}), observed);
            } catch (...) {
                failure = std::current_exception();
            }
            postWhileAlive(self, [ranges = std::move(ranges), failure, stop, done = std::move(done)](
                                     UserTagController&) mutable {
                // As in verifySources(), a stop during the trip back wins over a finished result,
                // and done gets the cancellation with no ranges.
                if (!failure && stop.stop_requested()) failure = std::make_exception_ptr(CancellationError());
                if (failure) ranges.clear();
                done(std::move(ranges), failure);
            });
        });
    });
}

}  // namespace tovrin

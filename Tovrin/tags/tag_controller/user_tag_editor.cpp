/*
 * Loads the tags of a selection of files and time ranges and works out the lists shown for it: the
 * tags on the selection, those elsewhere in the file or its folders, and suggestions for the typed
 * text. select() starts a load that passes through the store, a worker that observes the files,
 * the media duration for a single timed file, and then one folder after another until
 * loadFinished. Callbacks compare their load's number with m_generation, so a newer selection
 * makes older results fall away. The lists come from one cached computation, dropped when a
 * property changes. After a change to the tags, adopt() or adoptState() brings in the new archive.
 */
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/core/thread_call.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_suggestions.h"
#include "Tovrin/tags/user_tag_error.h"
#include "Tovrin/timecode/time_code.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid_hash.h"
#include "TovrinInteractionTypes/tag_name.h"

#include <QPointer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {

namespace {

// Keys compare byte by byte: UTF-8 byte order is the order of the scalars.
template <typename T, typename Key>
void sortByNameKey(std::vector<T>& items, Key key) {
    // Stable, so items with equal keys keep the order they had in the archive.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

void sortTags(std::vector<UserTag>& tags) {
    sortByNameKey(tags, [](const UserTag& tag) -> const std::string& { return tag.name.key(); });
}

Uuid canonical(const Uuid& id, const std::map<Uuid, Uuid>& redirects) {
    // A single step is taken: the id found is returned as it is and not looked up again.
    const auto found = redirects.find(id);
    return found == redirects.end() ? id : found->second;
}

std::string trimmed(const std::string& text) {
    // The parameter is unsigned so that the bytes of multi-byte UTF-8 characters compare as values
    // above 127. Only ASCII white space is removed.
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    // For text made only of white space begin has reached end, and the result is empty.
    return text.substr(begin, end - begin);
}

std::string bitPattern(double value) {
    // The two zeros compare equal but have different bits, so without this one range could yield
    // two different keys.
    if (value == 0) value = 0;  // -0 reads as 0
    // The exact bits are used because printed decimals may round two close values to one text. 1.0
    // becomes 4607182418800017408.
    return std::to_string(std::bit_cast<std::uint64_t>(value));
}

std::string rangeText(const MomentInterval& range) {
    // A Moment of one instant shows a single time, not the same time twice.
    if (range.startSeconds() == range.endSeconds()) return preciseTimeCode(range.startSeconds());
    return preciseTimeCode(range.startSeconds()) + "\u2013" + preciseTimeCode(range.endSeconds());
}

std::vector<std::string> parentFolders(const std::vector<UserTagSelection>& selection) {
    std::vector<std::string> folders;
    for (const UserTagSelection& entry : selection) {
        // The path is tidied as text only, without following links: /a/b/../c.mov has the parent
        // /a. Otherwise two spellings of one folder would be indexed twice.
        std::string folder = entry.url.lexically_normal().parent_path().string();
        // Folders keep the order in which the selection first names them.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    return folders;
}

std::string loadFailureMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to get at the type inside an exception_ptr. A null pointer throws
        // nothing and ends at the general message, as does every kind not listed below.
        if (error) std::rethrow_exception(error);
    } catch (const UserTagError& failure) {
        switch (failure.kind()) {
        case UserTagError::Kind::invalidRange: return UserTagEditor::kInvalidRangeLoadMessage;
        case UserTagError::Kind::invalidSource:
        case UserTagError::Kind::ambiguousIdentity: return UserTagEditor::kUnsafeLocationMessage;
        case UserTagError::Kind::staleChange: return UserTagEditor::kChangedSinceTaggedMessage;
        default: break;
        }
    } catch (...) {
    }
    return UserTagEditor::kLoadFailedMessage;
}

// What the worker hands back. The resolved list has one source for each selected entry, in the
// same order, because makeTargets() pairs the two by index.
struct LoadResult {
    UserTagArchive archive;
    std::vector<UserTagSource> resolved;
    std::optional<double> storedDuration;
};

}  // namespace

// The values derived from the fields, made on first read after a change.
struct UserTagEditor::Derived {
    // What the tag list and adding refer to: the loaded targets or, while one Moment is being
    // edited, the range typed in the fields.
    std::vector<UserTagTarget> effectiveTargets;
    // Tags on at least one effective target, each with the number of targets that carry it and the
    // total.
    std::vector<Token> tokens;
    // Tags on all the effective targets.
    std::set<Uuid> sharedTagIDs;
    // Tags found anywhere on the file, on the whole of it or on any range. Filled only when the
    // targets belong to one source.
    std::set<Uuid> sourceTagIDs;
    // For each tag, its ranges elsewhere in the same file, leaving out those of the effective
    // targets.
    std::vector<RangeGroup> rangeGroups;
};

UserTagEditor::UserTagEditor(UserTagController& controller, QObject* parent)
    : ObservableObject(parent), m_controller(controller) {
    // Whichever property is named, the cache goes. Even a change of the draft drops it, which
    // costs a recomputation but means no list of inputs has to be kept up to date here.
    connect(this, &ObservableObject::willChange, this, [this](PropertyId) { m_derived.reset(); });
}

// ---- Services ------------------------------------------------------------

std::vector<UserTagTarget> UserTagEditor::makeTargets(const std::vector<UserTagSource>& sources,
                                                      const std::vector<UserTagSelection>& selection) {
    std::vector<UserTagTarget> targets;
    // Paired by position, so both lists must be in the same order; entries beyond the shorter list
    // are left out. One file selected with two ranges gives two targets with the same source id.
    for (std::size_t i = 0; i < std::min(sources.size(), selection.size()); ++i)
        targets.push_back({sources[i].id, selection[i].extent});
    return targets;
}

std::vector<std::pair<Uuid, UserTagSource>> UserTagEditor::pairSources(const std::vector<UserTagSource>& first,
                                                                       const std::vector<UserTagSource>& second) {
    std::vector<std::pair<Uuid, UserTagSource>> pairs;
    // Each pair joins the id from the first list to the source at the same position in the second;
    // extra entries are ignored.
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) pairs.emplace_back(first[i].id, second[i]);
    return pairs;
}

bool UserTagEditor::isTimedMedia(const std::filesystem::path& url) {
    const MediaKind kind = classifyMediaKind(url.string(), std::nullopt, false).kind;
    return kind == MediaKind::video || kind == MediaKind::audio;
}

std::string UserTagEditor::selectionKey(const std::vector<UserTagSelection>& selection) {
    std::string key;
    for (const UserTagSelection& entry : selection) {
        const std::string path = entry.url.string();
        // The length in front keeps the parts apart whatever the path contains. /a.mov as a whole
        // file gives 6, the path and the word file, with a zero byte after each.
        key += std::to_string(path.size());
        key += '\0';
        key += path;
        key += '\0';
        if (const auto& range = entry.extent.interval())
            key += bitPattern(range->startSeconds()) + '\0' + bitPattern(range->endSeconds());
        else
            key += "file";
        key += '\0';
    }
    return key;
}

std::string UserTagEditor::selectionSummaryText(const std::vector<UserTagSelection>& selection) {
    if (selection.size() == 1) {
        const UserTagSelection& only = selection.front();
        const auto& range = only.extent.interval();
        if (!range) return "Entire file \u00b7 " + only.url.filename().string();
        if (range->startSeconds() == range->endSeconds()) return "Moment at " + preciseTimeCode(range->startSeconds());
        return preciseTimeCode(range->startSeconds()) + "\u2013" + preciseTimeCode(range->endSeconds());
    }
    // One range among several entries is enough to speak of Moments: two whole files and one range
    // give 3 selected Moments.
    const bool anyMoment = std::any_of(selection.begin(), selection.end(),
                                       [](const UserTagSelection& entry) { return entry.extent.interval().has_value(); });
    return std::to_string(selection.size()) + (anyMoment ? " selected Moments" : " selected files");
}

// ---- Loading -------------------------------------------------------------

void UserTagEditor::select(std::vector<UserTagSelection> selection) {
    // Raised before anything else, even for an empty selection, so the callbacks of an earlier
    // load find a different number and stop.
    const std::uint64_t generation = ++m_generation;
    // Another selection's tags never sit under this one, while it loads or
    // after its load failed; loading the same selection again keeps them.
    if (selection != m_selection.get()) m_state.set({});
    // Set after the comparison above, which needs the previous selection. It is a copy because the
    // list is still read below and then moved into the load.
    m_selection.set(selection);
    m_errorMessage.set(std::nullopt);
    // Targets, sources, duration and folder tags belong to the finished load, so they are emptied
    // even when the same selection is loaded again. Until new targets arrive, canAddTag() has
    // nothing to add to.
    m_targets.set({});
    m_pendingSources.set({});
    m_mediaDuration.set(std::nullopt);
    m_folderTagIDs.set({});
    m_summary.set(selectionSummaryText(selection));
    if (selection.size() == 1)
        if (const auto& range = selection.front().extent.interval()) {
            // The fields start with the stored range as text; typedRange() reads them back from
            // then on.
            m_rangeStart.set(preciseTimeCode(range->startSeconds()));
            m_rangeEnd.set(preciseTimeCode(range->endSeconds()));
        }
    if (selection.empty()) {
        // Nothing to load: the signal is sent from within this call, so a listener must be
        // connected before select().
        m_state.set({});
        m_isLoading.set(false);
        emit loadFinished();
        return;
    }
    m_isLoading.set(true);
    startLoad(generation, std::move(selection));
}

void UserTagEditor::startLoad(std::uint64_t generation, std::vector<UserTagSelection> selection) {
    const QPointer<UserTagEditor> self(this);
    // A loader that was supplied takes the place of the store's recorded durations, which are then
    // not asked for at all.
    const bool storedDuration = !m_durationLoader;
    m_controller.resolvedStore([self, generation, storedDuration, selection = std::move(selection)](
                                   std::shared_ptr<UserTagStore> store, std::exception_ptr error) mutable {
        // The pointer is tested first, as the editor may be gone by the time the store is there.
        if (!self || self->m_generation != generation) return;
        if (error || !store) {
            // A missing store without an error still needs a reason to report, so one is made up
            // here.
            self->failLoad(generation, error ? error : std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidSource)));
            return;
        }
        self->m_controller.launcher().launch(
            "user-tags.editor-load",
            [self, generation, storedDuration, store, selection = std::move(selection)](std::stop_token) {
                std::optional<LoadResult> result;
                std::exception_ptr failure;
                try {
                    std::vector<UserTagSource> observed;
                    for (const UserTagSelection& entry : selection) {
                        if (const auto& range = entry.extent.interval()) {
                            const double start = range->startSeconds(), end = range->endSeconds();
                            // One bad range fails the whole load, as does a range on a file that
                            // is neither video nor audio. Equal start and end pass, since a Moment
                            // may be a single instant.
                            if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || start > end ||
                                !isTimedMedia(entry.url))
                                throw UserTagError(UserTagError::Kind::invalidRange);
                        }
                        // The random id is provisional. It lasts only if the file turns out to
                        // have no stored source.
                        observed.push_back(UserTagSource::observe(entry.url.string(), Uuid::random(), true, store->volumes()));
                    }
                    LoadResult loaded;
                    loaded.archive = store->archiveForObservedSources(observed);
                    for (const UserTagSource& source : observed) {
                        const auto sameFile = [&](const UserTagSource& s) { return s.hasSameIdentity(source); };
                        const auto& stored = loaded.archive.sources;
                        // The stored source takes the place of the observation, so the targets
                        // carry the id that existing assignments refer to. With the random id,
                        // none of them would match.
                        if (const auto match = std::find_if(stored.begin(), stored.end(), sameFile); match != stored.end()) {
                            loaded.resolved.push_back(*match);
                            continue;
                        }
                        // A file selected twice and never stored is one new source, not two.
                        const auto& earlier = loaded.resolved;
                        const auto match = std::find_if(earlier.begin(), earlier.end(), sameFile);
                        loaded.resolved.push_back(match != earlier.end() ? *match : source);
                    }
                    if (storedDuration && selection.size() == 1 && isTimedMedia(selection.front().url)) {
                        // Looked up under the resolved id, so this has to follow the matching
                        // above.
                        const auto durations = store->storedDurations({loaded.resolved.front()});
                        if (const auto found = durations.find(loaded.resolved.front().id); found != durations.end())
                            loaded.storedDuration = found->second;
                    }
                    // Filled in last: if any step throws, it stays empty and the callback below
                    // takes the failure path.
                    result = std::move(loaded);
                } catch (...) {
                    failure = std::current_exception();
                }
                // Posted to the application: a worker posting to the editor itself could
                // race the editor's destruction and leave an event for a gone receiver.
                postWhileAlive(
                    self,
                    [self, generation, selection, failure, result = std::move(result)](UserTagEditor&) mutable {
                        if (!self || self->m_generation != generation) return;
                        if (!result) {
                            self->failLoad(generation, failure);
                            return;
                        }
                        // These keep one source for each selected entry, repeats included, because
                        // adoptState() reads them by index. The targets below drop repeats.
                        self->m_pendingSources.set(result->resolved);
                        std::vector<UserTagTarget> targets;
                        for (UserTagTarget& target : makeTargets(result->resolved, selection))
                            if (std::find(targets.begin(), targets.end(), target) == targets.end())
                                targets.push_back(std::move(target));
                        self->m_targets.set(std::move(targets));
                        self->m_state.set(std::move(result->archive));
                        // The tags can be shown from here on, while the duration and the folder
                        // tags are still to come; loadFinished waits for those.
                        self->m_isLoading.set(false);
                        // Several entries, or a file without a timeline, have no duration to find
                        // and go straight on to the folders.
                        if (selection.size() != 1 || !isTimedMedia(selection.front().url)) {
                            self->finishLoad(generation);
                            return;
                        }
                        // Shared by two paths: called at once for a stored duration, or from a
                        // posted callback after the loader ran. The second can arrive late, hence
                        // its own check of the number.
                        const auto apply = [self, generation, selection](std::optional<double> duration) {
                            if (!self || self->m_generation != generation) return;
                            const auto& range = selection.front().extent.interval();
                            // An unknown duration cannot rule a range out. For a known 60 seconds,
                            // an end at 60.001 is 1000 microseconds over and passes, while 60.002
                            // is 2000 over and fails the load.
                            if (range && duration) {
                                // An end up to one millisecond past the media's end still fits.
                                if (!std::isfinite(*duration) ||
                                    microsecondsBetween(range->endSeconds(), *duration) > 1000) {
                                    self->failLoad(generation,
                                                   std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidRange)));
                                    return;
                                }
                            }
                            // A zero or endless duration is treated as unknown. m_mediaDuration
                            // then stays empty and isEditingMoment() is false, so the range fields
                            // have no effect on the targets.
                            if (duration && std::isfinite(*duration) && *duration > 0) self->m_mediaDuration.set(duration);
                            self->finishLoad(generation);
                        };
                        if (result->storedDuration) {
                            apply(result->storedDuration);
                            return;
                        }
                        DurationLoader loader = self->m_durationLoader
                                                    ? self->m_durationLoader
                                                    : [](const std::filesystem::path& url) {
                                                          return MomentWatchQueryEngine::defaultMediaDuration(url.string());
                                                      };
                        // Reading the duration from the media is given to a launched task of its
                        // own, after the tags are already in place.
                        self->m_controller.launcher().launch(
                            "user-tags.editor-duration",
                            [self, apply, loader, url = selection.front().url](std::stop_token) {
                                std::optional<double> duration;
                                try {
                                    // A loader that throws leaves the duration empty, and the load
                                    // goes on without it.
                                    duration = loader(url);
                                } catch (...) {
                                }
                                postWhileAlive(self, [apply, duration](UserTagEditor&) { apply(duration); });
                            });
                    });
            });
    });
}

void UserTagEditor::failLoad(std::uint64_t generation, const std::exception_ptr& error) {
    // The number is compared here too, so a late failure cannot put its message over a newer
    // selection.
    if (m_generation != generation) return;
    // The archive in m_state is kept, as select() has already cleared it if it belonged to another
    // selection. With no targets, no tag can be added after the failure.
    m_targets.set({});
    m_pendingSources.set({});
    m_errorMessage.set(loadFailureMessage(error));
    m_isLoading.set(false);
    emit loadFinished();
}

void UserTagEditor::finishLoad(std::uint64_t generation) {
    // Every successful load ends here, with the folders taken from the selection and nothing
    // collected yet.
    collectFolderTags(generation, parentFolders(m_selection.get()), {});
}

void UserTagEditor::collectFolderTags(std::uint64_t generation, std::vector<std::string> folders, std::set<Uuid> collected) {
    // Tested at the start of each round, so a new selection ends the walk after at most the folder
    // now being indexed.
    if (m_generation != generation) return;
    if (folders.empty()) {
        // Published once, after the last folder, so a reader does not see a partly filled set.
        m_folderTagIDs.set(std::move(collected));
        m_isLoading.set(false);
        emit loadFinished();
        return;
    }
    // Moved out before the erase, which destroys the front element.
    std::string folder = std::move(folders.front());
    folders.erase(folders.begin());
    const QPointer<UserTagEditor> self(this);
    // One folder is asked for at a time; the callback calls this method with the rest of the list.
    // For two folders it runs three times, the last with an empty list, which ends the load.
    m_controller.folderTagIndex(
        std::move(folder), {}, &resolveTagSource, {},
        [self, generation, folders = std::move(folders), collected = std::move(collected)](
            std::optional<FolderTagIndex> index, std::exception_ptr error) mutable {
            if (!self) return;
            // A folder whose index fails only leaves its tags out.
            if (!error && index)
                for (const FolderTagSummary& summary : index->summaries) collected.insert(summary.id);
            self->collectFolderTags(generation, std::move(folders), std::move(collected));
        });
}

void UserTagEditor::adopt(const UserTagArchive& archive) {
    if (m_selection.get().empty()) return;
    const std::vector<UserTagTarget>& targets = m_targets.get();
    // An archive without one of the selected sources would make that file look untagged, so it is
    // taken as it is only if it covers all the targets. Having no targets, as during a load or
    // after a failure, also leads to a reload.
    const bool covered = !targets.empty() && std::all_of(targets.begin(), targets.end(), [&](const UserTagTarget& target) {
        return std::any_of(archive.sources.begin(), archive.sources.end(),
                           [&](const UserTagSource& source) { return source.id == target.sourceID; });
    });
    if (covered)
        m_state.set(archive);
    else
        reload();
}

void UserTagEditor::adoptState(UserTagArchive state) {
    // Retires any load under way, whose older archive would otherwise overwrite this one. That
    // load will not lower m_isLoading any more, so the last line does.
    ++m_generation;
    const auto& selection = m_selection.get();
    std::vector<UserTagSource> sources;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        // Matched by path here, without observing the files again. A file not found falls back to
        // the source the load left at the same index.
        const auto found = std::find_if(state.sources.begin(), state.sources.end(),
                                        [&](const UserTagSource& s) { return s.path == selection[i].url.string(); });
        if (found != state.sources.end())
            sources.push_back(*found);
        else if (i < m_pendingSources.get().size())
            sources.push_back(m_pendingSources.get()[i]);
        else
            break;
    }
    std::vector<UserTagTarget> targets;
    for (UserTagTarget& target : makeTargets(sources, selection))
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(std::move(target));
    // Replaced only now, as the loop above still reads the previous list.
    m_pendingSources.set(std::move(sources));
    m_targets.set(std::move(targets));
    m_state.set(std::move(state));
    m_isLoading.set(false);
}

void UserTagEditor::reload() {
    // select() fills the range fields from the selection again, which would wipe out what the user
    // is typing. The texts are copied first and put back afterwards.
    std::string draft = m_draft.get(), start = m_rangeStart.get(), end = m_rangeEnd.get();
    select(m_selection.get());
    m_draft.set(std::move(draft));
    m_rangeStart.set(std::move(start));
    m_rangeEnd.set(std::move(end));
}

// ---- Derived lists -------------------------------------------------------

bool UserTagEditor::isEditingMoment() const {
    const auto& selection = m_selection.get();
    // All four are needed: one entry, with a range, one loaded target and a known duration. While
    // the file is loading or its duration is unknown, the loaded targets are used instead of the
    // typed range.
    return selection.size() == 1 && selection.front().extent.interval() && m_targets.get().size() == 1 &&
           m_mediaDuration.get().has_value();
}

std::optional<MomentInterval> UserTagEditor::typedRange() const {
    // Without a duration there is no limit to check the typed times against, so there is no range.
    if (!m_mediaDuration.get()) return std::nullopt;
    return typedMomentRange(m_rangeStart.get(), m_rangeEnd.get(), m_mediaDuration.get());
}

const UserTagEditor::Derived& UserTagEditor::derived() const {
    // Read every input so that a tracking reader depends on them, cached or not.
    const bool editing = isEditingMoment();
    const std::optional<MomentInterval> typed = typedRange();
    const std::vector<UserTagTarget>& targets = m_targets.get();
    const UserTagArchive& state = m_state.get();
    // Returning any earlier would leave a tracking reader without its link to the inputs whenever
    // the cache happened to be full.
    if (m_derived) return *m_derived;

    auto made = std::make_shared<Derived>();
    if (editing) {
        // Text that is not a valid range leaves no effective target, so no tags are shown and none
        // can be added until it is corrected. The first target exists because isEditingMoment()
        // requires exactly one.
        if (typed) made->effectiveTargets.push_back({targets.front().sourceID, UserTagExtent::range(*typed)});
    } else {
        made->effectiveTargets = targets;
    }

    const std::unordered_set<UserTagTarget> effective(made->effectiveTargets.begin(), made->effectiveTargets.end());
    if (!effective.empty()) {
        // One pass over the assignments: per canonical tag the effective targets carrying it.
        std::unordered_map<Uuid, std::unordered_set<UserTagTarget>> carried;
        // Targets are collected in sets, so one that carries both an old id and its replacement
        // counts once for the tag.
        for (const UserTagAssignment& assignment : state.assignments)
            if (effective.contains(assignment.target))
                carried[canonical(assignment.tagID, state.redirects)].insert(assignment.target);
        const auto total = static_cast<std::int64_t>(effective.size());
        for (const UserTag& tag : state.tags) {
            const auto found = carried.find(tag.id);
            if (found == carried.end()) continue;
            const auto count = static_cast<std::int64_t>(found->second.size());
            // A tag on 2 of 3 selected files becomes a token with 2 and 3 and is not shared; with
            // 3 and 3 it is.
            made->tokens.push_back({tag, count, total});
            if (count == total) made->sharedTagIDs.insert(tag.id);
        }
        sortByNameKey(made->tokens, [](const Token& token) -> const std::string& { return token.tag.name.key(); });
    }

    std::optional<Uuid> single;
    for (const UserTagTarget& target : targets) {
        // A second source clears the value and ends the loop, so the part below runs only if all
        // the targets belong to one file.
        if (single && *single != target.sourceID) {
            single.reset();
            break;
        }
        single = target.sourceID;
    }
    if (single) {
        std::vector<UserTagExtent> own;
        // The ranges already covered by the tokens, which the groups below leave out so that they
        // are not listed twice.
        for (const UserTagTarget& target : made->effectiveTargets) own.push_back(target.extent);
        std::unordered_map<Uuid, std::vector<MomentInterval>> ranges;
        for (const UserTagAssignment& assignment : state.assignments) {
            if (assignment.target.sourceID != *single) continue;
            const Uuid id = canonical(assignment.tagID, state.redirects);
            // Added before the range test, so tags on the whole file and on the edited range count
            // as the file's tags too.
            made->sourceTagIDs.insert(id);
            if (const auto& range = assignment.target.extent.interval())
                if (std::find(own.begin(), own.end(), assignment.target.extent) == own.end()) ranges[id].push_back(*range);
        }
        for (const UserTag& tag : state.tags) {
            auto found = ranges.find(tag.id);
            if (found == ranges.end()) continue;
            // Ranges are put in order within each tag here; the tags themselves are ordered by
            // name after the loop.
            std::sort(found->second.begin(), found->second.end());
            made->rangeGroups.push_back({tag, std::move(found->second)});
        }
        sortByNameKey(made->rangeGroups, [](const RangeGroup& group) -> const std::string& { return group.tag.name.key(); });
    }
    // Stored only when complete. Callers get references into this object, and the next property
    // change releases it.
    m_derived = std::move(made);
    return *m_derived;
}

// This and the four accessors below return references into the cache. A caller that sets a
// property while using one must copy it first.
const std::vector<UserTagTarget>& UserTagEditor::effectiveTargets() const { return derived().effectiveTargets; }
const std::vector<UserTagEditor::Token>& UserTagEditor::tokens() const { return derived().tokens; }
const std::set<Uuid>& UserTagEditor::sharedTagIDs() const { return derived().sharedTagIDs; }
const std::set<Uuid>& UserTagEditor::sourceTagIDs() const { return derived().sourceTagIDs; }
const std::vector<UserTagEditor::RangeGroup>& UserTagEditor::rangeGroups() const { return derived().rangeGroups; }

std::optional<Uuid> UserTagEditor::singleSourceID() const {
    std::optional<Uuid> single;
    for (const UserTagTarget& target : m_targets.get()) {
        // Having no targets and having targets in different files both give no id.
        if (single && *single != target.sourceID) return std::nullopt;
        single = target.sourceID;
    }
    return single;
}

std::string UserTagEditor::selectionTitle() const {
    // While a Moment is edited the title follows the text in the fields; otherwise it is the
    // summary made by select().
    if (isEditingMoment()) return momentRangeSummary(m_rangeStart.get(), m_rangeEnd.get(), m_mediaDuration.get());
    return m_summary.get();
}

std::optional<std::string> UserTagEditor::momentRangesSummary() const {
    const auto& selection = m_selection.get();
    std::vector<MomentInterval> ranges;
    for (const UserTagSelection& entry : selection)
        if (const auto& range = entry.extent.interval()) ranges.push_back(*range);
    // A single range already has its own title, so this line is for two or more; whole files in
    // the selection are not counted as ranges.
    if (selection.size() < 2 || ranges.size() < 2) return std::nullopt;
    std::string text;
    // Long selections are cut after four: six ranges show the first four and then ", and 2 more".
    for (std::size_t i = 0; i < std::min<std::size_t>(4, ranges.size()); ++i) {
        if (i > 0) text += ", ";
        text += rangeText(ranges[i]);
    }
    if (ranges.size() > 4) text += ", and " + std::to_string(ranges.size() - 4) + " more";
    return text;
}

std::vector<UserTag> UserTagEditor::fileTags() const {
    const std::optional<Uuid> single = singleSourceID();
    // The file's own tags are listed apart only while a Moment is edited, as the tokens then speak
    // of the range and not of the file.
    if (!isEditingMoment() || !single) return {};
    const UserTagArchive& state = m_state.get();
    std::set<Uuid> ids;
    for (const UserTagAssignment& assignment : state.assignments)
        if (assignment.target.sourceID == *single && assignment.target.extent.isWholeFile()) ids.insert(assignment.tagID);
    std::vector<UserTag> tags;
    for (const UserTag& tag : state.tags)
        if (ids.contains(tag.id)) tags.push_back(tag);
    sortTags(tags);
    return tags;
}

std::vector<UserTag> UserTagEditor::matchingTags(const std::set<Uuid>& ids) const {
    const std::string typed = trimmed(m_draft.get());
    std::optional<TovrinTagName> name;
    // An empty draft filters nothing and lets all the given ids through. Text that cannot be made
    // into a tag name matches nothing, so the list is empty then.
    if (!typed.empty()) {
        name = TovrinTagName::normalized(typed);
        if (!name) return {};
    }
    std::vector<UserTag> tags;
    for (const UserTag& tag : m_state.get().tags) {
        if (!ids.contains(tag.id)) continue;
        // Either test is enough: the normalised draft appears somewhere in the tag's key, or the
        // two names count as similar, which lets near misses through.
        if (name && tag.name.key().find(name->key) == std::string::npos && !isSimilarTagName(typed, tag.name.display()))
            continue;
        tags.push_back(tag);
    }
    sortTags(tags);
    return tags;
}

std::string UserTagEditor::scopeTitle(const std::filesystem::path& url) {
    // Audio shares the wording of other files; only video is named.
    return classifyMediaKind(url.string(), std::nullopt, false).kind == MediaKind::video ? "In this video" : "In this file";
}

std::vector<UserTagEditor::ScopedGroup> UserTagEditor::scopedGroups() const {
    const std::set<Uuid>& shared = sharedTagIDs();
    const std::set<Uuid>& source = sourceTagIDs();
    const auto& selection = m_selection.get();
    std::vector<ScopedGroup> groups;
    std::set<Uuid> fileIDs;
    // Tags already on the whole selection are left out, as they have nothing more to offer. With
    // targets in several files sourceTagIDs() is empty, so this group does not appear.
    for (const Uuid& id : source)
        if (!shared.contains(id)) fileIDs.insert(id);
    ScopedGroup file{selection.empty() ? "In this file" : scopeTitle(selection.front().url), matchingTags(fileIDs)};
    if (!file.tags.empty()) groups.push_back(std::move(file));
    std::set<Uuid> folderIDs;
    for (const Uuid& id : m_folderTagIDs.get())
        if (!source.contains(id) && !shared.contains(id)) folderIDs.insert(id);
    // The number of distinct parent folders picks the wording. As with the file group, a group the
    // draft filters down to nothing is dropped.
    ScopedGroup folder{parentFolders(selection).size() < 2 ? "In this folder" : "In these folders", matchingTags(folderIDs)};
    if (!folder.tags.empty()) groups.push_back(std::move(folder));
    return groups;
}

std::vector<UserTag> UserTagEditor::suggestions() const {
    // An empty draft would let matchingTags() pass every remaining tag, so nothing is suggested
    // until something is typed.
    if (trimmed(m_draft.get()).empty()) return {};
    std::set<Uuid> excluded = sourceTagIDs();
    // What scopedGroups() or the tokens can already show is excluded, which leaves tags known to
    // the archive but not used near the selection.
    excluded.insert(m_folderTagIDs.get().begin(), m_folderTagIDs.get().end());
    excluded.insert(sharedTagIDs().begin(), sharedTagIDs().end());
    std::set<Uuid> candidates;
    for (const UserTag& tag : m_state.get().tags)
        if (!excluded.contains(tag.id)) candidates.insert(tag.id);
    std::vector<UserTag> tags = matchingTags(candidates);
    // The list is sorted by name before the cut, so these are the first five by name and not the
    // five closest matches.
    if (tags.size() > 5) tags.erase(tags.begin() + 5, tags.end());
    return tags;
}

bool UserTagEditor::canAddTag(const std::string& name) const {
    // While a load or another change is running the targets or tags may be about to change, so
    // adding waits.
    if (m_isLoading.get() || m_controller.isBusy()) return false;
    const std::vector<UserTagTarget>& targets = effectiveTargets();
    // Happens before a load has finished, after one has failed, and while the typed range is not
    // valid.
    if (targets.empty()) return false;
    return m_state.get().canAddTag(name, std::unordered_set<UserTagTarget>(targets.begin(), targets.end()));
}

std::vector<UserTag> UserTagEditor::wholeFileTags() const {
    const UserTagArchive& state = m_state.get();
    std::set<Uuid> sources, ids;
    // The loaded targets are used and not the effective ones, so a range being typed has no
    // influence here.
    for (const UserTagTarget& target : m_targets.get()) sources.insert(target.sourceID);
    for (const UserTagAssignment& assignment : state.assignments)
        if (assignment.target.extent.isWholeFile() && sources.contains(assignment.target.sourceID))
            ids.insert(canonical(assignment.tagID, state.redirects));
    std::vector<UserTag> tags;
    for (const UserTag& tag : state.tags)
        if (ids.contains(tag.id)) tags.push_back(tag);
    sortTags(tags);
    return tags;
}

}  // namespace tovrin

#pragma once
// A tag editor's headless side: the selection it applies to, the targets
// and sources of those files, the slice of the store they touch, the typed
// name and range, the single file's media duration and the tags its folders
// use; the lists the views show are derived from these fields; the actions
// that change tags run through the controller's pipeline. The controller
// keeps one for the inspector (UserTagController::inspector) and one for
// the tag sheet (sheet).
//
//   UserTagEditor& editor = controller.inspector();
//   editor.select({{"/media/a.mov", UserTagExtent::wholeFile()}});   // returns once the load has started
//   connect(&editor, &ObservableObject::changed, view, ...);
//   editor.tokens();                          // the tags a.mov carries, once loaded
//   editor.addTag("Beach", editor.effectiveTargets());
//
// Main thread only; files are observed, the store read and the duration
// probed on the controller's launcher, and a result applied only while its
// load is still the newest (superseded loads run on and publish nothing).

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/tag_controller/chosen_range.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/tags/user_tag_selection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class Signposter;
class UserTagController;

class UserTagEditor final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        selectionKey_ = 1,
        stateKey,
        isLoadingKey,
        errorMessageKey,
        summaryKey,
        targetsKey,
        pendingSourcesKey,
        draftKey,
        rangeStartKey,
        rangeEndKey,
        mediaDurationKey,
        folderTagIDsKey,
    };

    // One tag and its Moments on the one selected file, in interval order.
    struct RangeGroup {
        UserTag tag;
        std::vector<MomentInterval> ranges;
        friend bool operator==(const RangeGroup&, const RangeGroup&) = default;
    };
    // Quick choices under a title ("In this video", "In this folder", ...).
    struct ScopedGroup {
        std::string title;
        std::vector<UserTag> tags;
        friend bool operator==(const ScopedGroup&, const ScopedGroup&) = default;
    };
    // A tag carried by count of the total effective targets.
    struct Token {
        UserTag tag;
        std::int64_t count = 0;
        std::int64_t total = 0;
        friend bool operator==(const Token&, const Token&) = default;
    };
    // A chosen Moment of the Moments list.
    using ChosenRange = tovrin::ChosenRange;

    // Reads a media file's duration in seconds off the main thread; none
    // when it cannot be read.
    using DurationLoader = std::function<std::optional<double>(const std::filesystem::path& url)>;
    using Mutation = std::function<UserTagChange(UserTagStore& store)>;
    using Done = std::function<void()>;
    using BoolDone = std::function<void(bool ok)>;

    static constexpr const char* kInvalidRangeLoadMessage =
        "This range is outside the media\u2019s playable duration. Choose a range within the file.";
    static constexpr const char* kUnsafeLocationMessage =
        "Tovrin could not establish a safe location for this file. Check that its drive is connected.";
    static constexpr const char* kChangedSinceTaggedMessage = "This file has changed since it was tagged.";
    static constexpr const char* kLoadFailedMessage =
        "Tags could not be opened. Check that the file and local tag storage are readable.";
    static constexpr const char* kSignpostCategory = "TagEditingPerformance";
    static constexpr const char* kCombineInterval = "CombineMoments";
    static constexpr const char* kRetimeInterval = "RetimeMoment";
    static constexpr const char* kTrimMomentActionName = "Trim Moment";

    // The controller must outlive the editor.
    explicit UserTagEditor(UserTagController& controller, QObject* parent = nullptr);
    // The pipeline its actions run through (its busy flag, onBrowse).
    UserTagController& controller() const { return m_controller; }

    // ---- Fields --------------------------------------------------------
    const std::vector<UserTagSelection>& selection() const { return m_selection.get(); }
    const std::vector<UserTagTarget>& targets() const { return m_targets.get(); }
    // The tags, the sources of the selected files with their assignments,
    // the aliases and redirects.
    const UserTagArchive& state() const { return m_state.get(); }
    // One per selection: the stored source of the file, or the observation
    // of a file the store has never seen.
    const std::vector<UserTagSource>& pendingSources() const { return m_pendingSources.get(); }
    const std::string& draft() const { return m_draft.get(); }
    void setDraft(std::string text) { m_draft.set(std::move(text)); }
    const std::string& rangeStart() const { return m_rangeStart.get(); }
    void setRangeStart(std::string text) { m_rangeStart.set(std::move(text)); }
    const std::string& rangeEnd() const { return m_rangeEnd.get(); }
    void setRangeEnd(std::string text) { m_rangeEnd.set(std::move(text)); }
    const std::optional<double>& mediaDuration() const { return m_mediaDuration.get(); }
    bool isLoading() const { return m_isLoading.get(); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    // The controller's word on this editor's own work (the sheet's Cancel
    // stopping); the next load clears it.
    void setErrorMessage(std::optional<std::string> message) { m_errorMessage.set(std::move(message)); }
    const std::set<Uuid>& folderTagIDs() const { return m_folderTagIDs.get(); }
    const std::string& selectionSummary() const { return m_summary.get(); }
    // Replaces the duration probe (none: the stored duration of the file's
    // version, else the FFmpeg probe).
    void setDurationLoader(DurationLoader loader) { m_durationLoader = std::move(loader); }

    // ---- Loading -------------------------------------------------------
    // A new generation: the selection kept, the message, targets, sources,
    // duration and folder tags cleared, the summary (and for one Moment the
    // range fields) set; for a non-empty list a load starts, for an empty
    // one the state empties. Returns at once.
    void select(std::vector<UserTagSelection> selection);
    // The controller's state after a change: taken when it holds every
    // target's source, else the selection is reloaded; nothing without a
    // selection.
    void adopt(const UserTagArchive& archive);
    // select with the current selection, the typed texts kept.
    void reload();
    // Publishes tags already read for the selection as a load would: a load
    // still running is dropped, each selection's source is the archive's
    // one at its path (else the one it had), the targets follow.
    void adoptState(UserTagArchive state);

    static std::vector<UserTagTarget> makeTargets(const std::vector<UserTagSource>& sources,
                                                  const std::vector<UserTagSelection>& selection);
    static std::vector<std::pair<Uuid, UserTagSource>> pairSources(const std::vector<UserTagSource>& first,
                                                                   const std::vector<UserTagSource>& second);
    // Whether the file has a timeline: video or audio by its name.
    static bool isTimedMedia(const std::filesystem::path& url);
    // The selection's identity, never stored or shown: per entry the path's
    // length, the path, and "file" or the start's and end's bit patterns
    // (-0 as 0), fields separated by NUL, so that no two selections share
    // one.
    static std::string selectionKey(const std::vector<UserTagSelection>& selection);
    // "Entire file · a.mov", "Moment at 01:05", "00:02–00:04.5",
    // "3 selected files", "2 selected Moments".
    static std::string selectionSummaryText(const std::vector<UserTagSelection>& selection);

    // ---- Derived lists (computed once per change of the fields) ---------
    bool isEditingMoment() const;
    std::optional<MomentInterval> typedRange() const;
    const std::vector<UserTagTarget>& effectiveTargets() const;
    std::optional<Uuid> singleSourceID() const;
    std::string selectionTitle() const;
    std::optional<std::string> momentRangesSummary() const;
    const std::vector<Token>& tokens() const;
    const std::set<Uuid>& sharedTagIDs() const;
    const std::set<Uuid>& sourceTagIDs() const;
    const std::vector<RangeGroup>& rangeGroups() const;
    std::vector<UserTag> fileTags() const;
    std::vector<UserTag> matchingTags(const std::set<Uuid>& ids) const;
    static std::string scopeTitle(const std::filesystem::path& url);
    std::vector<ScopedGroup> scopedGroups() const;
    std::vector<UserTag> suggestions() const;
    bool canAddTag(const std::string& name) const;
    // The tags on the whole file of every effective target's source, by name
    // (the least view's list).
    std::vector<UserTag> wholeFileTags() const;

    // ---- Actions -------------------------------------------------------
    // The mutation through the controller's pipeline, then the controller's
    // message and state copied here; done on the main thread after. With
    // sayBusy a request dropped while another change runs is answered by
    // the controller's busy message.
    void runChange(Mutation mutation, Done done = {}, bool sayBusy = false);
    // Adds the named tag to the targets; files the store has never seen are
    // re-checked against the disk and registered in the same write as the
    // assignments; afterwards targets and sources carry the stored ids.
    void addTag(const std::string& name, std::vector<UserTagTarget> targets, Done done = {});
    void addToAll(const UserTag& tag, Done done = {});
    static Mutation removeTag(const UserTag& tag, std::vector<UserTagTarget> targets);
    void removeMoments(const std::vector<ChosenRange>& chosen, Done done = {});
    std::optional<MomentInterval> combinedRange(const Uuid& tagID, const std::vector<MomentInterval>& chosen) const;
    void combineMoments(const UserTag& tag, const std::vector<MomentInterval>& chosen, Done done = {});
    // done(true) exactly when no message stands afterwards.
    void retimeMoment(const UserTag& tag, const std::string& actionName, const MomentInterval& current,
                      const MomentInterval& replacement, BoolDone done);
    void splitMoment(const UserTag& tag, double start, double end, double playhead, BoolDone done);

    // The process's tag-editing signposter ("TagEditingPerformance");
    // replaceable for tests (none: the shared one).
    static const Signposter& signposter();
    void setSignposter(std::shared_ptr<const Signposter> signposter) { m_signposter = std::move(signposter); }

    // Landed callers' names.
    void load(std::vector<UserTagSelection> selection) { select(std::move(selection)); }
    void applyControllerState(const UserTagArchive& archive) { adopt(archive); }

signals:
    // The newest load ended: published with its folder tags, or failed.
    void loadFinished();

private:
    struct Derived;
    const Derived& derived() const;
    void startLoad(std::uint64_t generation, std::vector<UserTagSelection> selection);
    void failLoad(std::uint64_t generation, const std::exception_ptr& error);
    void finishLoad(std::uint64_t generation);
    void collectFolderTags(std::uint64_t generation, std::vector<std::string> folders, std::set<Uuid> collected);
    const Signposter& currentSignposter() const;

    UserTagController& m_controller;
    std::uint64_t m_generation = 0;
    DurationLoader m_durationLoader;
    std::shared_ptr<const Signposter> m_signposter;
    mutable std::shared_ptr<const Derived> m_derived;  // dropped by every change of a field
    // Assigning the selection always notifies: it restarts the views' work.
    struct NeverEqual {
        bool operator()(const std::vector<UserTagSelection>&, const std::vector<UserTagSelection>&) const { return false; }
    };
    Property<std::vector<UserTagSelection>, NeverEqual> m_selection{*this, selectionKey_};
    Property<UserTagArchive> m_state{*this, stateKey};
    Property<bool> m_isLoading{*this, isLoadingKey, false};
    Property<std::optional<std::string>> m_errorMessage{*this, errorMessageKey};
    Property<std::string> m_summary{*this, summaryKey};
    Property<std::vector<UserTagTarget>> m_targets{*this, targetsKey};
    Property<std::vector<UserTagSource>> m_pendingSources{*this, pendingSourcesKey};
    Property<std::string> m_draft{*this, draftKey};
    Property<std::string> m_rangeStart{*this, rangeStartKey};
    Property<std::string> m_rangeEnd{*this, rangeEndKey};
    Property<std::optional<double>> m_mediaDuration{*this, mediaDurationKey};
    Property<std::set<Uuid>> m_folderTagIDs{*this, folderTagIDsKey};
};

}  // namespace tovrin

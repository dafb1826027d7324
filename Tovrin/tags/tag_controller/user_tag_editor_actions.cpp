// The tag editor's changes: each one mutation through the controller's
// pipeline, the editor then showing the controller's message and state.
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_error.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace tovrin {

// Turns edits into changes on the controller and copies the outcome back into the editor. Tagging,
// removing and combining build a function over the store and pass it to runChange, which waits for
// the store and for the end of the change; retiming and splitting call controller methods with the
// selected file's path and copy the same two fields, message and state, in their callbacks.
// Callbacks reach the editor through a QPointer, so one destroyed in the meantime is left alone.
// The end creates the controller's two editors on first use.
const Signposter& UserTagEditor::signposter() {
    static const Signposter instance("com.tovrin.mac", kSignpostCategory);
    return instance;
}

const Signposter& UserTagEditor::currentSignposter() const { return m_signposter ? *m_signposter : signposter(); }

// Calls done once on each of three paths: no store, change not started, change finished. If the
// editor is destroyed first, done is not called, so a caller must not rely on it for cleanup.
void UserTagEditor::runChange(Mutation mutation, Done done, bool sayBusy) {
    m_errorMessage.set(std::nullopt);
    const QPointer<UserTagEditor> self(this);
    // Message and state are copied before done runs, because callers such as addTag read both from
    // the editor inside it.
    const auto finish = [self, done] {
        if (!self) return;
        self->m_errorMessage.set(self->m_controller.errorMessage());
        self->m_state.set(self->m_controller.state());
        if (done) done();
    };
    m_controller.resolvedStore([self, finish, done, sayBusy, mutation = std::move(mutation)](std::shared_ptr<UserTagStore> store,
                                                                                       std::exception_ptr error) {
        if (!self) return;
        if (error || !store) {
            self->m_errorMessage.set(std::string(UserTagController::kStoreUnavailableMessage));
            if (done) done();
            return;
        }
        UserTagController& controller = self->m_controller;
        // The slot has to disconnect itself, but its handle exists only after connect returns; the
        // shared holder lets it read the handle later. Connecting before the change starts also
        // catches a finish signalled from within the start call.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&controller, &UserTagController::changeFinished, self.data(), [connection, finish] {
            // Disconnected before finish: done may start another change, whose end would otherwise
            // run this slot again.
            QObject::disconnect(*connection);
            finish();
        });
        const bool started = sayBusy ? controller.requestChange(mutation) : controller.performChange(mutation);
        if (!started) {
            // Without this, the end of the change already running would call done a second time.
            QObject::disconnect(*connection);
            finish();
        }
    });
}

// The mutation works on copies of the pending sources, stored ids and targets, so a new selection
// made before it runs cannot redirect the tag to other files.
void UserTagEditor::addTag(const std::string& name, std::vector<UserTagTarget> targets, Done done) {
    const std::vector<UserTagSource> pending = m_pendingSources.get();
    std::set<Uuid> storedIDs;
    for (const UserTagSource& source : m_state.get().sources) storedIDs.insert(source.id);
    Mutation mutation = [pending, storedIDs, name, targets](UserTagStore& store) mutable {
        // Every pending file must still be the one observed at load time,
        // at its path or where its locator leads, unchanged.
        std::vector<UserTagSource> fresh, moved;
        std::set<Uuid> seen;
        for (const UserTagSource& source : pending) {
            // Two Moments of one file give two pending entries with the same id; the file is
            // checked and registered once.
            if (!seen.insert(source.id).second) continue;
            const std::optional<UserTagSource> current = source.locateCurrent(store.volumes());
            // Size and modification time are compared, not content. The throw comes before
            // assignTags, so one altered file among several leaves all of them without the new
            // tag.
            if (!current || current->byteCount != source.byteCount || current->modifiedAt != source.modifiedAt)
                throw UserTagError(UserTagError::Kind::staleChange);
            if (!storedIDs.contains(source.id))
                fresh.push_back(*current);  // registered in the same write as the tag
            else if (current->path != source.path)
                moved.push_back(*current);  // a stored file at a new place: its record follows it
        }
        // Maps a pending id to the id the store answers with for a moved file. If a target names A
        // and the store resolves that file to B, the target is rewritten to B before the
        // assignment.
        std::map<Uuid, Uuid> stored;
        if (!moved.empty())
            for (const auto& [pendingID, source] : pairSources(moved, store.resolveSources(moved)))
                stored.try_emplace(pendingID, source.id);
        for (UserTagTarget& target : targets)
            if (const auto found = stored.find(target.sourceID); found != stored.end()) target.sourceID = found->second;
        return store.assignTags({name}, targets, fresh);
    };
    const QPointer<UserTagEditor> self(this);
    runChange(std::move(mutation), [self, done] {
        if (!self) return;
        // After a failure the editor keeps its old targets and sources, so the same call can be
        // tried again.
        if (!self->m_errorMessage.get()) {
            const auto& sources = self->m_state.get().sources;
            std::map<Uuid, UserTagSource> pairs;
            for (const UserTagSource& source : self->m_pendingSources.get()) {
                // Matched by identity rather than id, since the stored record may carry another id
                // than the observation made at load time. Entries without a match stay as they
                // are.
                const auto match = std::find_if(sources.begin(), sources.end(),
                                                [&](const UserTagSource& s) { return s.hasSameIdentity(source); });
                if (match != sources.end()) pairs.try_emplace(source.id, *match);
            }
            std::vector<UserTagTarget> targets = self->m_targets.get();
            for (UserTagTarget& target : targets)
                if (const auto found = pairs.find(target.sourceID); found != pairs.end()) target.sourceID = found->second.id;
            std::vector<UserTagSource> pendingSources = self->m_pendingSources.get();
            // The whole record is replaced, not just its id, so the next addTag finds the id among
            // the stored ones and no longer registers the file as fresh.
            for (UserTagSource& source : pendingSources)
                if (const auto found = pairs.find(source.id); found != pairs.end()) source = found->second;
            self->m_targets.set(std::move(targets));
            self->m_pendingSources.set(std::move(pendingSources));
        }
        if (done) done();
    });
}

// Passes the tag on by its display name, not its id. When loading, busy or without targets it only
// calls done and sets no message.
void UserTagEditor::addToAll(const UserTag& tag, Done done) {
    if (m_isLoading.get() || m_controller.isBusy() || effectiveTargets().empty()) {
        if (done) done();
        return;
    }
    addTag(tag.name.display(), effectiveTargets(), std::move(done));
}

// Only builds the mutation and changes nothing until it is passed to runChange. The set drops
// duplicate targets.
UserTagEditor::Mutation UserTagEditor::removeTag(const UserTag& tag, std::vector<UserTagTarget> targets) {
    return [id = tag.id, targets = std::unordered_set<UserTagTarget>(targets.begin(), targets.end())](UserTagStore& store) {
        return store.remove(UserTagRemovalScope::tag(id, targets));
    };
}

void UserTagEditor::removeMoments(const std::vector<ChosenRange>& chosen, Done done) {
    const std::optional<Uuid> source = singleSourceID();
    if (!source || chosen.empty()) {
        if (done) done();
        return;
    }
    std::unordered_set<UserTagMomentRemovalTarget> targets;
    // Each Moment brings its own tag id, so one removal can span several tags of the file.
    for (const ChosenRange& moment : chosen) targets.insert({moment.tagID, *source, moment.range});
    runChange([targets](UserTagStore& store) { return store.remove(UserTagRemovalScope::moments(targets)); },
              std::move(done));
}

// Gives the span from the earliest start to the latest end, gaps included: 2–4 s and 6–9 s combine
// to 2–9 s.
std::optional<MomentInterval> UserTagEditor::combinedRange(const Uuid& tagID,
                                                           const std::vector<MomentInterval>& chosen) const {
    if (m_isLoading.get() || m_controller.isBusy() || !singleSourceID() || chosen.size() < 2) return std::nullopt;
    const auto& groups = rangeGroups();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const RangeGroup& g) { return g.tag.id == tagID; });
    if (group == groups.end()) return std::nullopt;
    double start = INFINITY, end = -INFINITY;
    for (const MomentInterval& range : chosen) {
        // Each chosen range must still equal one the tag carries now; a single outdated choice
        // voids the whole combination.
        if (std::find(group->ranges.begin(), group->ranges.end(), range) == group->ranges.end()) return std::nullopt;
        start = std::min(start, range.startSeconds());
        end = std::max(end, range.endSeconds());
    }
    try {
        return MomentInterval(start, end);
    } catch (...) {
        return std::nullopt;
    }
}

void UserTagEditor::combineMoments(const UserTag& tag, const std::vector<MomentInterval>& chosen, Done done) {
    const std::optional<Uuid> source = singleSourceID();
    const std::optional<MomentInterval> combined = source ? combinedRange(tag.id, chosen) : std::nullopt;
    if (!combined) {
        if (done) done();
        return;
    }
    // Held by shared pointer because the callback is stored in a std::function, which must be
    // copyable; the copies then share one interval.
    auto interval = std::make_shared<SignpostIntervalState>(currentSignposter().beginInterval(kCombineInterval, ""));
    const QPointer<UserTagEditor> self(this);
    // The signposter is captured now, so the interval ends on the one that began it even if
    // setSignposter is called meanwhile.
    runChange(UserTagController::makeReplaceMomentsChange({tag.id}, *source, chosen, {*combined}, "Combine Moments"),
              [self, interval, signposter = m_signposter, done] {
                  (signposter ? *signposter : UserTagEditor::signposter()).endInterval(kCombineInterval, *interval, "");
                  if (done) done();
              });
}

void UserTagEditor::retimeMoment(const UserTag& tag, const std::string& actionName, const MomentInterval& current,
                                 const MomentInterval& replacement, BoolDone done) {
    // Comes before the selection's front() is read below, which needs a non-empty selection.
    if (!singleSourceID()) {
        if (done) done(false);
        return;
    }
    m_errorMessage.set(std::nullopt);
    auto interval = std::make_shared<SignpostIntervalState>(currentSignposter().beginInterval(kRetimeInterval, ""));
    const QPointer<UserTagEditor> self(this);
    // The controller verifies the file and answers a busy pipeline with its message.
    m_controller.replaceMomentRange(
        m_selection.get().front().url, {tag.id}, current, replacement, actionName,
        [self, interval, signposter = m_signposter, done](bool changed) {
            (signposter ? *signposter : UserTagEditor::signposter()).endInterval(kRetimeInterval, *interval, "");
            // Checked only after the interval has ended, so the measurement closes even when the
            // editor is gone; done is then not called.
            if (!self) return;
            self->m_errorMessage.set(self->m_controller.errorMessage());
            self->m_state.set(self->m_controller.state());
            // The controller's own answer: a change it dropped was not made,
            // whatever message stands by the time this runs.
            if (done) done(changed && !self->m_errorMessage.get());
        });
}

void UserTagEditor::splitMoment(const UserTag& tag, double start, double end, double playhead, BoolDone done) {
    if (!singleSourceID()) {
        if (done) done(false);
        return;
    }
    m_errorMessage.set(std::nullopt);
    // Tested before the MomentInterval is built and the controller called, so a playhead that
    // gives no split is answered here with a message and leaves the state untouched.
    if (!UserTagController::rangesSplitAtPlayhead(start, end, playhead)) {
        m_errorMessage.set(std::string(UserTagController::kSplitOutsideMessage));
        if (done) done(false);
        return;
    }
    const QPointer<UserTagEditor> self(this);
    m_controller.splitMomentAtPlayhead(m_selection.get().front().url, {tag.id}, MomentInterval(start, end), playhead,
                                       [self, done](bool) {
                                           if (!self) return;
                                           self->m_errorMessage.set(self->m_controller.errorMessage());
                                           self->m_state.set(self->m_controller.state());
                                           if (done) done(!self->m_errorMessage.get());
                                       });
}

}  // namespace tovrin

namespace tovrin {

// The controller owns the editor and passes itself in, which keeps the rule that it outlives the
// editor. Later calls return the same object, so its selection and typed texts persist.
UserTagEditor& UserTagController::inspector() {
    if (!m_inspector) m_inspector = std::make_unique<UserTagEditor>(*this);
    return *m_inspector;
}

// Separate from the inspector in selection, drafts and message, but its changes go through the
// same controller, so either one can find it busy with the other's work.
UserTagEditor& UserTagController::sheet() {
    if (!m_sheet) m_sheet = std::make_unique<UserTagEditor>(*this);
    return *m_sheet;
}

}  // namespace tovrin

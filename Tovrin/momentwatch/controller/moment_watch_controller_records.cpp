// Loading the saved watches and the commands that change them.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/search/canonical_search_query.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

// Keeps the controller's lists in step with the stored records. Commands go to m_operations first
// and change memory only once the reply reports success; a failure goes to the caller's done and
// leaves the lists as they were. Valid watches are held in m_orderedIDs and m_states, while
// m_orderedStorageIDs also keeps the places of unsupported records, so additions, deletions and
// reorders have to update both orders. Loading, creating and updating lead on to an evaluation,
// and a restore is a chain of creations.
template <typename T>
bool holdsError(const std::variant<T, std::exception_ptr>& outcome) {
    return outcome.index() == 1;
}

// Returns a null pointer for a successful outcome, so the result can be tested without asking
// holdsError() first.
template <typename T>
std::exception_ptr errorOf(const std::variant<T, std::exception_ptr>& outcome) {
    return outcome.index() == 1 ? std::get<1>(outcome) : std::exception_ptr();
}

// The compiled query's expression, or nothing when it does not compile.
std::optional<CanonicalSearchExpression> compiledRuleExpression(const MomentWatchDefinition& definition) {
    // Callers treat an uncompilable query as one whose tags are unknown: carryTagBindings()
    // returns the edit unchanged and refreshTagDependentWatches() passes over the watch.
    try {
        return compileTranscriptQuery(definition.rule().query()).expression;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Rebuilds the definition with everything else as it was, including the update time, so exchanging
// the rule does not itself count as an edit.
MomentWatchDefinition withRule(const MomentWatchDefinition& definition, TranscriptMomentRule rule) {
    return MomentWatchDefinition(definition.id(), definition.name(), definition.scopes(), std::move(rule),
                                 definition.resultPolicy(), definition.createdAt(), definition.updatedAt());
}

}  // namespace

// ---- Load -------------------------------------------------------------------

std::shared_ptr<MomentWatchTask> MomentWatchController::load(std::function<void()> done) {
    // The same task covers reading the records and the evaluations that follow, so cancelling it
    // reaches both.
    auto task = std::make_shared<MomentWatchTask>();
    auto finish = [done] {
        if (done) done();
    };
    m_operations.loadRecords(
        task->token(), replyOnMain<MomentWatchBoundOperations::Records>(
                           [this, task, finish](std::variant<MomentWatchBoundOperations::Records, std::exception_ptr> outcome) {
                               // Cancelled by the time the records arrive: no report, no change.
                               if (task->isCancelled() || isCancellationError(errorOf(outcome))) return finish();
                               // The done callback has no error argument; a failed load shows in
                               // the report and in m_loadErrorMessage.
                               if (holdsError(outcome)) {
                                   reportLoadFailure(errorOf(outcome));
                                   return finish();
                               }
                               applyLoadedRecords(std::move(std::get<0>(outcome)));
                               // A copy, so that creating, deleting or reordering watches during
                               // the walk does not shift the index. A watch deleted meanwhile has
                               // no state, and evaluate() passes over it.
                               auto ids = std::make_shared<std::vector<Uuid>>(m_orderedIDs.get());
                               // Here done runs only after the last watch has been evaluated, not
                               // as soon as the list is filled.
                               evaluateInTurn(std::move(ids), 0, task, finish);
                           }));
    return task;
}

// Fills local containers first and then replaces the members whole, so nothing from an earlier
// load remains. Stored records A, X and B with X unsupported give the watch order A, B, the
// storage order A, X, B and one unsupported record.
void MomentWatchController::applyLoadedRecords(std::vector<MomentWatchStoredRecord> records) {
    const EnabledPaths enabled = enabledDirectoryPaths();
    std::vector<Uuid> ids;
    std::vector<std::string> storageIDs;
    States states;
    std::vector<UnsupportedMomentWatchDefinition> unsupported;
    for (auto& record : records) {
        // Noted for every record, whatever its kind, because reorder() needs the full sequence of
        // stored rows.
        storageIDs.push_back(record.id);
        if (const MomentWatchDefinition* valid = record.definition.valid()) {
            ids.push_back(valid->id());
            states.insert_or_assign(valid->id(), initialLiveState(*valid, enabled));
        } else if (const UnsupportedMomentWatchDefinition* other = record.definition.unsupported()) {
            unsupported.push_back(*other);
        }
    }
    m_orderedIDs.set(std::move(ids));
    m_orderedStorageIDs = std::move(storageIDs);
    m_states.set(std::move(states));
    m_unsupportedRecords.set(std::move(unsupported));
    // A successful load clears the message left by an earlier failed one.
    m_loadErrorMessage.set(std::nullopt);
}

// Leaves the watches already in memory untouched; only the message changes.
void MomentWatchController::reportLoadFailure(std::exception_ptr error) {
    TovrinFailure failure(TovrinErrorCode::watchStoreFailed, TovrinOperationID::watchStore,
                          {"Moment Watches Unavailable", kLoadFailedMessage,
                           "Try again or report the problem if it continues."},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::restore));
    report(failure);
    m_loadErrorMessage.set(failure.errorDescription());
}

// Evaluates the watches one after another, each step starting from the done callback of the one
// before. An empty list calls done at once.
void MomentWatchController::evaluateInTurn(std::shared_ptr<std::vector<Uuid>> ids, std::size_t index,
                                           std::shared_ptr<MomentWatchTask> task, std::function<void()> done) {
    if (index >= ids->size()) {
        if (done) done();
        return;
    }
    // Copied out before the call, because the callback built there takes over ids.
    const Uuid id = (*ids)[index];
    evaluate(id, task->token(), [this, ids = std::move(ids), index, task, done = std::move(done)]() mutable {
        evaluateInTurn(std::move(ids), index + 1, std::move(task), std::move(done));
    });
}

// ---- Create and update ------------------------------------------------------

void MomentWatchController::create(MomentWatchDefinition definition, Completion done) {
    // What gets stored and shown is the definition that preparation returns, not the one passed
    // in. If preparation fails, nothing is written.
    m_operations.prepareDefinition(
        definition, replyOnMain<MomentWatchDefinition>(
                        [this, done](std::variant<MomentWatchDefinition, std::exception_ptr> outcome) mutable {
                            if (holdsError(outcome)) {
                                if (done) done(errorOf(outcome));
                                return;
                            }
                            createPrepared(std::move(std::get<0>(outcome)), std::move(done));
                        }));
}

// Second half of create(): writes the prepared definition and, once that has succeeded, makes the
// watch known to the controller.
void MomentWatchController::createPrepared(MomentWatchDefinition prepared, Completion done) {
    m_operations.createDefinition(
        prepared, replyOnMain<std::monostate>([this, prepared, done](std::variant<std::monostate, std::exception_ptr> outcome) {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            const Uuid id = prepared.id();
            // The state has to exist before the evaluation begins, since evaluate() returns at
            // once for an ID without one.
            storeState(id, initialLiveState(prepared, enabledDirectoryPaths()));
            m_orderedIDs.edit([&](std::vector<Uuid>& ids) { ids.push_back(id); });
            // Both orders grow together. With the storage ID missing here, the next reorder()
            // would find more watches than places and refuse.
            m_orderedStorageIDs.push_back(id.lowercase());
            startEvaluation(id);
            // Tells the caller that the watch is stored; its first evaluation has only been
            // requested by then.
            if (done) done(nullptr);
        }));
}

// Keeps tag bindings in line with the names the edited query uses. If the query names a and b, the
// edit brings a=1 and c=3, and the saved rule has a=7, b=2 and c=9, the result is a=7 and b=2:
// saved values win, and c goes because the query no longer names it.
MomentWatchDefinition MomentWatchController::carryTagBindings(MomentWatchDefinition edited,
                                                              const MomentWatchDefinition& current) {
    const std::optional<CanonicalSearchExpression> expression = compiledRuleExpression(edited);
    // Without a compiled query the names in use are unknown, so no binding is added or removed.
    if (!expression) return edited;
    const std::vector<std::string> keys = expression->tagNameKeys();
    const std::set<std::string> names(keys.begin(), keys.end());
    TranscriptMomentRule::TagBindings bindings = edited.rule().tagBindings().value_or(TranscriptMomentRule::TagBindings());
    // A binding saved before wins over the one the edit brings for that name.
    if (const auto& saved = current.rule().tagBindings()) {
        for (const auto& [name, tagID] : *saved) {
            if (names.count(name)) bindings[name] = tagID;
        }
    }
    std::erase_if(bindings, [&](const auto& entry) { return names.count(entry.first) == 0; });
    TranscriptMomentRule rule = edited.rule();
    // A rule without bindings holds no map at all, rather than an empty one.
    rule.setTagBindings(bindings.empty() ? std::nullopt : std::optional(std::move(bindings)));
    return withRule(edited, std::move(rule));
}

// Carries over the tag bindings, prepares, stores, and then starts the watch afresh. A failure at
// any of these steps leaves the state in memory as it was.
void MomentWatchController::update(MomentWatchDefinition definition, Completion done) {
    const MomentWatchLiveState* current = state(definition.id());
    if (!current) {
        const std::string id = definition.id().lowercase();
        // The answer for an unknown watch comes in a later turn, so done does not run inside the
        // call to update().
        postToMain([done, id] {
            if (done) done(std::make_exception_ptr(MomentWatchStoreError(MomentWatchStoreError::Kind::missingRecord, id)));
        });
        return;
    }
    // The saved definition is read now, before the first reply; the callbacks below do not hold on
    // to current.
    MomentWatchDefinition carried = carryTagBindings(std::move(definition), current->definition);
    m_operations.prepareDefinition(
        carried, replyOnMain<MomentWatchDefinition>([this, done](std::variant<MomentWatchDefinition, std::exception_ptr> outcome) {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            MomentWatchDefinition prepared = std::move(std::get<0>(outcome));
            m_operations.updateDefinition(
                prepared, replyOnMain<std::monostate>([this, prepared, done](std::variant<std::monostate, std::exception_ptr> stored) {
                    if (holdsError(stored)) {
                        if (done) done(errorOf(stored));
                        return;
                    }
                    // The whole state is replaced, because matches and cursor belong to the
                    // definition before the edit. The watch keeps its place in both orders.
                    storeState(prepared.id(), initialLiveState(prepared, enabledDirectoryPaths()));
                    startEvaluation(prepared.id());
                    if (done) done(nullptr);
                }));
        }));
}

// ---- Rename and delete ------------------------------------------------------

void MomentWatchController::rename(Uuid id, std::string name, Completion done) {
    // The store is changed first, and the definition in memory follows. No evaluation is started,
    // as the rule and the scopes stay the same.
    m_operations.renameDefinition(
        id, name, replyOnMain<std::monostate>([this, id, name, done](std::variant<std::monostate, std::exception_ptr> outcome) {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            // A watch that has left memory by the time the reply arrives needs no change here, and
            // the rename still counts as done.
            if (const MomentWatchLiveState* current = state(id)) {
                const MomentWatchDefinition& before = current->definition;
                std::exception_ptr invalid;
                std::optional<MomentWatchDefinition> renamed;
                // Building the definition can throw; the exception is kept and handed to done
                // instead of escaping from the reply callback.
                try {
                    // The definition trims the name; the update time never moves backwards.
                    renamed.emplace(before.id(), name, before.scopes(), before.rule(), before.resultPolicy(),
                                    before.createdAt(), std::max(before.updatedAt(), now()));
                } catch (...) {
                    invalid = std::current_exception();
                }
                if (invalid) {
                    if (done) done(invalid);
                    return;
                }
                // Starting from the current state keeps matches, summary, cursor and freshness
                // under the new name.
                MomentWatchLiveState next = *current;
                next.definition = std::move(*renamed);
                storeState(id, std::move(next));
            }
            if (done) done(nullptr);
        }));
}

// Forgets the watch only after its record has been deleted; if that fails, it stays listed and its
// evaluation runs on.
void MomentWatchController::delete_(Uuid id, Completion done) {
    m_operations.deleteDefinition(
        id, replyOnMain<std::monostate>([this, id, done](std::variant<std::monostate, std::exception_ptr> outcome) {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            // A cancelled run may still return later. It finds no state for the ID then, so
            // finishEvaluation() stores nothing and does not put the watch back in the pending
            // set.
            if (auto task = m_evaluationTasks.find(id); task != m_evaluationTasks.end()) {
                if (task->second) task->second->cancel();
                m_evaluationTasks.erase(task);
            }
            m_generations.erase(id);
            m_pendingInvalidations.erase(id);
            m_inFlightEvaluations.erase(id);
            // The callback posted by startEvaluation() copes with the missing task entry and stops
            // at its cancelled task.
            m_requestedEvaluations.erase(id);
            eraseState(id);
            m_orderedIDs.edit([&](std::vector<Uuid>& ids) { std::erase(ids, id); });
            std::erase(m_orderedStorageIDs, id.lowercase());
            // Comes last, when the watch is already gone from the states and both orders.
            if (m_activeWatchID.get() == std::optional<Uuid>(id)) setActiveWatchID(std::nullopt);
            if (done) done(nullptr);
        }));
}

// Removes a record that has no live state, which is why it is named by its storage ID and only two
// lists change afterwards.
void MomentWatchController::deleteUnsupported(std::string storageID, Completion done) {
    const auto& unsupported = m_unsupportedRecords.get();
    const bool known = std::any_of(unsupported.begin(), unsupported.end(),
                                   [&](const UnsupportedMomentWatchDefinition& record) { return record.storageID == storageID; });
    // Only IDs from the unsupported list are accepted. A valid watch has to go through delete_(),
    // which also clears its state, tasks and generation.
    if (!known) {
        postToMain([done, storageID] {
            if (done) done(std::make_exception_ptr(MomentWatchStoreError(MomentWatchStoreError::Kind::missingRecord, storageID)));
        });
        return;
    }
    m_operations.deleteStoredRecord(
        storageID, replyOnMain<std::monostate>([this, storageID, done](std::variant<std::monostate, std::exception_ptr> outcome) {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            m_unsupportedRecords.edit([&](std::vector<UnsupportedMomentWatchDefinition>& records) {
                std::erase_if(records, [&](const UnsupportedMomentWatchDefinition& record) { return record.storageID == storageID; });
            });
            std::erase(m_orderedStorageIDs, storageID);
            if (done) done(nullptr);
        }));
}

// ---- Reorder ----------------------------------------------------------------

void MomentWatchController::reorder(std::vector<Uuid> order, Completion done) {
    // Posted like the other early failures, so done does not run inside the call.
    const auto refuse = [this, done] {
        postToMain([done] {
            if (done) done(std::make_exception_ptr(MomentWatchStoreError(MomentWatchStoreError::Kind::invalidOrdering)));
        });
    };
    const std::vector<Uuid>& current = m_orderedIDs.get();
    // The new order must name each current watch exactly once. For A and B, the order A, B, B
    // fails on size and A, A fails on the set comparison, so both tests are needed.
    if (order.size() != current.size() ||
        std::set<Uuid>(order.begin(), order.end()) != std::set<Uuid>(current.begin(), current.end())) {
        return refuse();
    }
    std::vector<std::string> wanted;
    wanted.reserve(order.size());
    for (const Uuid& id : order) wanted.push_back(id.lowercase());
    std::set<std::string> unsupported;
    for (const auto& record : m_unsupportedRecords.get()) unsupported.insert(record.storageID);

    // Unsupported rows hold their places; the valid watches fill the others in the new order.
    std::vector<std::string> merged;
    merged.reserve(m_orderedStorageIDs.size());
    std::size_t next = 0;
    // With stored rows a, x, b, c, where x is unsupported, and the new order c, a, b, the result
    // is c, x, a, b.
    for (const std::string& storageID : m_orderedStorageIDs) {
        if (unsupported.count(storageID)) {
            merged.push_back(storageID);
        } else if (next < wanted.size()) {
            merged.push_back(wanted[next++]);
        }
    }
    // Refuses when the places and the watches do not come out even, since writing such a list
    // would leave out a row or a watch.
    if (merged.size() != m_orderedStorageIDs.size() || next != wanted.size()) return refuse();

    // Both orders travel with the callback and are taken over together, only after the store has
    // accepted the new sequence.
    m_operations.reorderDefinitions(
        merged, replyOnMain<std::monostate>([this, order = std::move(order), merged, done](
                                                std::variant<std::monostate, std::exception_ptr> outcome) mutable {
            if (holdsError(outcome)) {
                if (done) done(errorOf(outcome));
                return;
            }
            m_orderedIDs.set(std::move(order));
            m_orderedStorageIDs = std::move(merged);
            if (done) done(nullptr);
        }));
}

// ---- Backup and restore -----------------------------------------------------

std::vector<MomentWatchDefinition> MomentWatchController::loadedDefinitions() const {
    std::vector<MomentWatchDefinition> definitions;
    // Follows the displayed order. Unsupported records have no definition here, so backupData()
    // does not contain them.
    for (const Uuid& id : m_orderedIDs.get()) {
        if (const MomentWatchLiveState* live = state(id)) definitions.push_back(live->definition);
    }
    return definitions;
}

std::string MomentWatchController::backupData() const { return encodeMomentWatchBackup(loadedDefinitions(), now()); }

void MomentWatchController::restoreBackup(
    std::string bytes, std::set<std::string> currentTagKeys,
    std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)> done) {
    BackupReadResult<std::vector<MomentWatchDefinition>> read = decodeMomentWatchBackup(bytes);
    // If the reader gives no payload and no reason either, the backup is reported as unreadable.
    if (!read.payload) {
        const TovrinBackupError error = read.error.value_or(
            TovrinBackupError{TovrinBackupErrorCase::unreadable, TovrinBackupKind::momentWatches});
        postToMain([done, error] {
            if (done) done(std::nullopt, std::make_exception_ptr(MomentWatchBackupReadError(error)));
        });
        return;
    }
    // Planned once, against the watches loaded at this moment, and then shared by all the steps of
    // the restore.
    auto plan = std::make_shared<MomentWatchRestorePlan>(
        MomentWatchBackup::planRestore(*read.payload, loadedDefinitions(), currentTagKeys));
    restoreNext(std::move(plan), 0, std::move(done));
}

// Creates the planned watches one at a time, so they are appended in the plan's order. Each
// creation starts that watch's own evaluation, which the restore does not wait for.
void MomentWatchController::restoreNext(
    std::shared_ptr<MomentWatchRestorePlan> plan, std::size_t index,
    std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)> done) {
    if (index >= plan->definitions.size()) {
        // Answer in a later turn also when nothing was planned.
        postToMain([plan, done] {
            if (done) done(*plan, nullptr);
        });
        return;
    }
    // The watches created before a failure stay.
    create(plan->definitions[index], [this, plan, index, done](std::exception_ptr error) {
        // The first failure ends the restore: later definitions are not tried, and the caller gets
        // the error without a plan.
        if (error) {
            if (done) done(std::nullopt, error);
            return;
        }
        restoreNext(plan, index + 1, done);
    });
}

// ---- Tags -------------------------------------------------------------------

void MomentWatchController::refreshTagDependentWatches() {
    // Works on a copy of the order, independent of changes to the list during the loop.
    const std::vector<Uuid> ids = m_orderedIDs.get();
    for (const Uuid& id : ids) {
        const MomentWatchLiveState* live = state(id);
        if (!live) continue;
        const std::optional<CanonicalSearchExpression> expression = compiledRuleExpression(live->definition);
        // Only queries with a tag clause are evaluated again; the other watches keep their results
        // and freshness.
        if (expression && expression->containsTagClause()) startEvaluation(id);
    }
}

// ---- The printed state ------------------------------------------------------

Json encodeMomentWatchControllerState(const MomentWatchController& controller) {
    Json out = Json::object();
    Json ordered = Json::array();
    Json watches = Json::array();
    for (const Uuid& id : controller.orderedIDs()) {
        ordered.push_back(id.lowercase());
        const MomentWatchLiveState* live = controller.state(id);
        // An ID without a state still appears in orderedIDs but gets no entry under watches, so
        // the two arrays can differ in length.
        if (!live) continue;
        Json watch = Json::object();
        watch["id"] = id.lowercase();
        watch["name"] = live->definition.name();
        watch["freshness"] = encodeMomentWatchFreshness(live->freshness);
        watch["coverage"] = encodeMomentWatchCoverage(live->coverage);
        // Missing values are written as null rather than left out, so each watch has the same keys
        // whether or not it has been evaluated.
        if (live->summary) {
            watch["summary"] = Json{{"rawSegmentCount", live->summary->rawSegmentCount},
                                    {"momentCount", live->summary->momentCount},
                                    {"fileCount", live->summary->fileCount}};
        } else {
            watch["summary"] = nullptr;
        }
        Json matches = Json::array();
        // Matches are printed by their IDs alone, in the order in which they are listed.
        for (const MomentMatch& match : live->matches) matches.push_back(encodeMomentMatchID(match.id()));
        watch["matches"] = std::move(matches);
        watch["nextCursor"] = live->nextCursor ? encodeMomentPageCursor(*live->nextCursor) : Json(nullptr);
        watch["unreachableMediaPaths"] = Json(std::vector<std::string>(live->unreachableMediaPaths.begin(),
                                                                       live->unreachableMediaPaths.end()));
        watch["evaluatedRevision"] = live->evaluatedRevision ? Json(*live->evaluatedRevision) : Json(nullptr);
        watches.push_back(std::move(watch));
    }
    out["orderedIDs"] = std::move(ordered);
    // Contains the unsupported rows as well, so it can be longer than orderedIDs.
    out["orderedStorageIDs"] = Json(controller.orderedStorageIDs());
    out["watches"] = std::move(watches);
    Json unsupported = Json::array();
    for (const auto& record : controller.unsupportedRecords()) {
        unsupported.push_back(Json{{"storageID", record.storageID}, {"name", record.name}});
    }
    out["unsupportedRecords"] = std::move(unsupported);
    out["loadErrorMessage"] = controller.loadErrorMessage() ? Json(*controller.loadErrorMessage()) : Json(nullptr);
    out["latestCorpusRevision"] = controller.latestCorpusRevision();
    out["activeWatchID"] = controller.activeWatchID() ? Json(controller.activeWatchID()->lowercase()) : Json(nullptr);
    return out;
}

}  // namespace tovrin

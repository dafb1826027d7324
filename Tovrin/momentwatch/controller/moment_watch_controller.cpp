/*
 * Sets up a controller and holds the small helpers that its loading, evaluation and paging code
 * share. Both constructors end in the one that takes bound operations, which gives a fallback to
 * empty operations and then links property changes to their named signals. Later, state changes
 * pass through the property members, whose notice comes back through that link as a signal. Test
 * hooks replace the timer, signposter, failure reporter and clock; the reporter and clock have
 * defaults that apply while they are empty.
 */
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tovrin {

// The text is the same whatever the kind, so callers that need to tell failures apart must read
// kind().
MomentWatchControllerError::MomentWatchControllerError(Kind kind)
    : std::runtime_error("Moment Watch editing is unavailable."), m_kind(kind) {}

MomentWatchBackupReadError::MomentWatchBackupReadError(TovrinBackupError error)
    : std::runtime_error(error.message()), m_error(error) {}

// Each mutation answers through its reply instead of throwing, so callers handle this case like a
// failed database operation. The exception is made anew for each call.
void MomentWatchBoundOperations::bindUnavailableMutations(MomentWatchBoundOperations& operations) {
    const auto unavailable = [] { return std::make_exception_ptr(MomentWatchControllerError()); };
    // Preparation succeeds even here: create and update then reach their own operation, and its
    // failure is the one the caller receives.
    operations.prepareDefinition = [](const MomentWatchDefinition& definition,
                                      MomentWatchReply<MomentWatchDefinition> reply) { reply.resolve(definition); };
    operations.renameDefinition = [unavailable](const Uuid&, const std::string&, MomentWatchDone reply) {
        reply.fail(unavailable());
    };
    operations.createDefinition = [unavailable](const MomentWatchDefinition&, MomentWatchDone reply) {
        reply.fail(unavailable());
    };
    operations.updateDefinition = [unavailable](const MomentWatchDefinition&, MomentWatchDone reply) {
        reply.fail(unavailable());
    };
    operations.duplicateDefinition = [unavailable](const Uuid&, MomentWatchReply<MomentWatchDefinition> reply) {
        reply.fail(unavailable());
    };
    operations.deleteDefinition = [unavailable](const Uuid&, MomentWatchDone reply) { reply.fail(unavailable()); };
    operations.deleteStoredRecord = [unavailable](const std::string&, MomentWatchDone reply) {
        reply.fail(unavailable());
    };
    operations.reorderDefinitions = [unavailable](const std::vector<std::string>&, MomentWatchDone reply) {
        reply.fail(unavailable());
    };
}

bool MomentWatchBoundOperations::mediaExists(const std::string& path) {
    std::error_code error;
    // With the error code, a path that cannot be examined, for example below a folder without
    // access rights, yields false instead of an exception.
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// The store access is shared because the bound operations keep using it after this constructor
// returns. The coordinator is passed on by reference.
MomentWatchController::MomentWatchController(TranscriptionCoordinator& coordinator,
                                             std::shared_ptr<LibraryStore> libraryStore, TagStoreProvider tagStore,
                                             MakeStore makeStore, QObject* parent)
    : MomentWatchController(productionOperations(coordinator, std::move(libraryStore), std::move(tagStore),
                                                 std::make_shared<MomentWatchStoreAccess>(std::move(makeStore))),
                            parent) {}

MomentWatchController::MomentWatchController(MomentWatchBoundOperations operations, QObject* parent)
    : ObservableObject(parent), m_operations(std::move(operations)) {
    m_signposter = sharedSignposter();
    // An operation left unbound behaves as where editing is unavailable.
    MomentWatchBoundOperations unavailable;
    MomentWatchBoundOperations::bindUnavailableMutations(unavailable);
    // Moves a fallback in only where the caller left the field empty, so a test can bind just
    // createDefinition and still get a failing deleteDefinition. Each fallback is used once, since
    // the move empties it.
    auto fill = [](auto& field, auto& fallback) {
        if (!field) field = std::move(fallback);
    };
    fill(m_operations.prepareDefinition, unavailable.prepareDefinition);
    fill(m_operations.renameDefinition, unavailable.renameDefinition);
    fill(m_operations.createDefinition, unavailable.createDefinition);
    fill(m_operations.updateDefinition, unavailable.updateDefinition);
    fill(m_operations.duplicateDefinition, unavailable.duplicateDefinition);
    fill(m_operations.deleteDefinition, unavailable.deleteDefinition);
    fill(m_operations.deleteStoredRecord, unavailable.deleteStoredRecord);
    fill(m_operations.reorderDefinitions, unavailable.reorderDefinitions);
    // Unlike the mutations, a missing load or evaluation is filled in here, as
    // bindUnavailableMutations does not cover it. It fails through its reply, so the task waiting
    // on it still ends.
    if (!m_operations.loadRecords) {
        m_operations.loadRecords = [](std::stop_token, MomentWatchReply<MomentWatchBoundOperations::Records> reply) {
            reply.fail(std::make_exception_ptr(MomentWatchControllerError()));
        };
    }
    if (!m_operations.evaluatePage) {
        m_operations.evaluatePage = [](const MomentWatchDefinition&, const EnabledPaths&, const MomentPageRequest&,
                                       std::stop_token, MomentWatchReply<MomentPage> reply) {
            reply.fail(std::make_exception_ptr(MomentWatchQueryError()));
        };
    }
    if (!m_operations.evaluateSummary) {
        m_operations.evaluateSummary = [](const MomentWatchDefinition&, const EnabledPaths&, std::stop_token,
                                          MomentWatchReply<MomentWatchExactSummary> reply) {
            reply.fail(std::make_exception_ptr(MomentWatchQueryError()));
        };
    }
    if (!m_operations.isMediaReachable) m_operations.isMediaReachable = &MomentWatchBoundOperations::mediaExists;
    if (!m_operations.enabledDirectoryPaths) m_operations.enabledDirectoryPaths = [] { return EnabledPaths(); };
    connectChangeSignals();
}

// Running tasks are not cancelled: each holds the controller weakly and ends
// without effect once it is gone.
MomentWatchController::~MomentWatchController() = default;

// A new published property needs a case here as well as its id and signal; without one, changed()
// still carries the id but the named signal stays silent.
void MomentWatchController::connectChangeSignals() {
    connect(this, &ObservableObject::changed, this, [this](PropertyId id) {
        switch (id) {
        case MomentWatchControllerProperty::orderedIDs: emit orderedIDsChanged(); break;
        case MomentWatchControllerProperty::states: emit statesChanged(); break;
        case MomentWatchControllerProperty::unsupportedRecords: emit unsupportedRecordsChanged(); break;
        case MomentWatchControllerProperty::loadErrorMessage: emit loadErrorMessageChanged(); break;
        case MomentWatchControllerProperty::latestCorpusRevision: emit latestCorpusRevisionChanged(); break;
        case MomentWatchControllerProperty::activeWatchID: emit activeWatchIDChanged(); break;
        default: break;
        }
    });
}

void MomentWatchController::setDelayTimer(std::unique_ptr<MomentWatchDelayTimer> timer) {
    m_delayTimer = std::move(timer);
}

// Must not be null: signposter() dereferences it without a test.
void MomentWatchController::setSignposter(std::shared_ptr<const Signposter> signposter) {
    m_signposter = std::move(signposter);
}

// An empty reporter brings back the default reporting.
void MomentWatchController::setFailureReporter(FailureReporter reporter) { m_reportFailure = std::move(reporter); }

void MomentWatchController::setClock(Clock now) { m_now = std::move(now); }

std::shared_ptr<const Signposter> MomentWatchController::sharedSignposter() {
    static const auto shared = std::make_shared<const Signposter>(kAppLogSubsystem, kSignpostCategory);
    return shared;
}

// The pointer leads into the published map. Erasing the entry or setting a whole new map leaves it
// dangling, so don't keep it across state changes.
const MomentWatchLiveState* MomentWatchController::state(const Uuid& id) const {
    const auto& all = m_states.get();
    auto found = all.find(id);
    return found == all.end() ? nullptr : &found->second;
}

void MomentWatchController::setActiveWatchID(std::optional<Uuid> id) {
    // Copied before the set, because a reference to the property's value would show the new id and
    // activateWatch could not compare the two.
    const std::optional<Uuid> previous = m_activeWatchID.get();
    m_activeWatchID.set(std::move(id));
    activateWatch(previous);
}

// Looks up without inserting, so asking about an unknown watch leaves no entry behind.
std::uint64_t MomentWatchController::generation(const Uuid& id) const {
    auto found = m_generations.find(id);
    return found == m_generations.end() ? 0 : found->second;
}

// Queued even when called on the main thread, so work never runs inside the caller. The call
// itself uses this, so the controller must be alive at that moment; replyOnMain posts to the
// application object for answers that may come later.
void MomentWatchController::postToMain(std::function<void()> work) {
    QPointer<MomentWatchController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)] {
            if (self) work();
        },
        Qt::QueuedConnection);
}

// Adds or replaces the entry, and notifies even if the new state equals the old.
void MomentWatchController::storeState(const Uuid& id, MomentWatchLiveState state) {
    m_states.edit([&](States& all) { all.insert_or_assign(id, std::move(state)); });
}

void MomentWatchController::eraseState(const Uuid& id) {
    m_states.edit([&](States& all) { all.erase(id); });
}

// Coverage is known at once from the folders, while freshness starts as stale because nothing has
// been evaluated yet.
MomentWatchLiveState MomentWatchController::initialLiveState(const MomentWatchDefinition& definition,
                                                             const EnabledPaths& enabled) const {
    MomentWatchLiveState state(definition);
    state.coverage = computeCoverage(definition, enabled);
    state.freshness = MomentWatchFreshness::stale();
    return state;
}

// The constructor fills this operation, but operations() lets a caller clear it later; no folders
// are then enabled.
MomentWatchController::EnabledPaths MomentWatchController::enabledDirectoryPaths() const {
    return m_operations.enabledDirectoryPaths ? m_operations.enabledDirectoryPaths() : EnabledPaths();
}

// A set reporter replaces the default reporting; a failure does not go to both.
void MomentWatchController::report(const TovrinFailure& failure) const {
    if (m_reportFailure) {
        m_reportFailure(failure);
    } else {
        failure.report(TovrinErrorArea::watch);
    }
}

SystemTime MomentWatchController::now() const { return m_now ? m_now() : std::chrono::system_clock::now(); }

}  // namespace tovrin

/*
 * Runs the reads and writes of stored watches one after another on a single executor, so callers
 * do not wait for the database. Each method packs its arguments into a piece of work and posts it
 * through perform, which answers the reply with the result or the exception. The store is opened
 * by the first work that needs it and then reused. bind connects these methods to the controller's
 * operations.
 */
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <chrono>
#include <utility>

namespace tovrin {

// Opens nothing: makeStore is kept for the first operation. An empty clock falls back to the
// system clock.
MomentWatchStoreAccess::MomentWatchStoreAccess(MakeStore makeStore, Clock now)
    : m_makeStore(std::move(makeStore)),
      m_now(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })),
      m_executor(std::make_shared<SerialExecutor>("moment-watch-store")) {}

// Call this only from work posted to the executor. m_store has no lock and relies on that work
// running one at a time. What it throws reaches the caller as a failed reply.
MomentWatchStore& MomentWatchStoreAccess::store() {
    // A failed open leaves no store behind, so the next operation opens again.
    if (!m_store) {
        if (!m_makeStore) throw MomentWatchControllerError();
        m_store = m_makeStore();
        if (!m_store) throw MomentWatchControllerError();
    }
    return *m_store;
}

namespace {

// Runs work on the executor and answers reply with its outcome; a shut-down
// executor answers with the error it gives.
template <typename T, typename F>
void perform(SerialExecutor& executor, MomentWatchReply<T> reply, F work) {
    // The work holds a copy of reply, which shares its state with the one here, so the original
    // can still answer when post refuses the work.
    if (!executor.post([reply, work = std::move(work)]() mutable { reply.settle(work); })) {
        reply.fail(std::make_exception_ptr(std::runtime_error("executor " + executor.label() + " is shut down")));
    }
}

}  // namespace

void MomentWatchStoreAccess::loadRecords(MomentWatchReply<std::vector<MomentWatchStoredRecord>> reply) {
    perform(*m_executor, std::move(reply), [this] {
        std::vector<MomentWatchStoredRecord> records;
        store().writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
        return records;
    });
}

void MomentWatchStoreAccess::create(MomentWatchDefinition definition, MomentWatchDone reply) {
    perform(*m_executor, std::move(reply), [this, definition = std::move(definition)] { store().create(definition); });
}

void MomentWatchStoreAccess::update(MomentWatchDefinition definition, MomentWatchDone reply) {
    perform(*m_executor, std::move(reply), [this, definition = std::move(definition)] { store().update(definition); });
}

void MomentWatchStoreAccess::rename(Uuid id, std::string name, MomentWatchDone reply) {
    perform(*m_executor, std::move(reply), [this, id, name = std::move(name)] {
        // The clock is read when the work runs, not when rename was called, so a rename that
        // waited in the queue carries the later time.
        store().rename(id.lowercase(), name, m_now());
    });
}

void MomentWatchStoreAccess::duplicate(Uuid id, MomentWatchReply<MomentWatchDefinition> reply) {
    perform(*m_executor, std::move(reply), [this, id] {
        MomentWatchStore& database = store();
        std::optional<MomentWatchDefinition> copy;
        // The copy is made under a new random id within one transaction, and the reply is resolved
        // only after write has returned.
        database.writer()->write([&](Connection& db) {
            db.transaction([&] {
                copy = MomentWatchStore::duplicateRecord(db, id.lowercase(), Uuid::random(), std::nullopt, m_now());
            });
        });
        return *copy;
    });
}

void MomentWatchStoreAccess::delete_(Uuid id, MomentWatchDone reply) {
    perform(*m_executor, std::move(reply), [this, id] { store().deleteWatch(id); });
}

void MomentWatchStoreAccess::deleteStoredRecord(std::string storageID, MomentWatchDone reply) {
    // The storage id is passed on as the string it is, without being parsed as a Uuid.
    perform(*m_executor, std::move(reply), [this, storageID = std::move(storageID)] {
        store().writer()->write([&](Connection& db) {
            db.transaction([&] { MomentWatchStore::deleteRecord(db, storageID); });
        });
    });
}

void MomentWatchStoreAccess::reorder(std::vector<std::string> storageIDs, MomentWatchDone reply) {
    perform(*m_executor, std::move(reply), [this, storageIDs = std::move(storageIDs)] {
        store().writer()->write([&](Connection& db) {
            // The whole list is applied in a single transaction, so the new order is stored as one
            // change.
            db.transaction([&] { MomentWatchStore::reorderRecords(db, storageIDs); });
        });
    });
}

// Each operation holds its own shared pointer to access, which therefore lives at least as long as
// any of them.
void MomentWatchStoreAccess::bind(MomentWatchBoundOperations& operations,
                                  std::shared_ptr<MomentWatchStoreAccess> access) {
    // The stop token is not used: a load that was asked for still runs and answers after a stop.
    operations.loadRecords = [access](std::stop_token, MomentWatchReply<std::vector<MomentWatchStoredRecord>> reply) {
        access->loadRecords(std::move(reply));
    };
    // The definition is copied into create's by-value parameter before the call returns, so the
    // caller's object need not outlive the queued work. The operations below do the same with
    // their arguments.
    operations.createDefinition = [access](const MomentWatchDefinition& definition, MomentWatchDone reply) {
        access->create(definition, std::move(reply));
    };
    operations.updateDefinition = [access](const MomentWatchDefinition& definition, MomentWatchDone reply) {
        access->update(definition, std::move(reply));
    };
    operations.renameDefinition = [access](const Uuid& id, const std::string& name, MomentWatchDone reply) {
        access->rename(id, name, std::move(reply));
    };
    operations.duplicateDefinition = [access](const Uuid& id, MomentWatchReply<MomentWatchDefinition> reply) {
        access->duplicate(id, std::move(reply));
    };
    operations.deleteDefinition = [access](const Uuid& id, MomentWatchDone reply) {
        access->delete_(id, std::move(reply));
    };
    operations.deleteStoredRecord = [access](const std::string& storageID, MomentWatchDone reply) {
        access->deleteStoredRecord(storageID, std::move(reply));
    };
    operations.reorderDefinitions = [access](const std::vector<std::string>& ids, MomentWatchDone reply) {
        access->reorder(ids, std::move(reply));
    };
}

}  // namespace tovrin

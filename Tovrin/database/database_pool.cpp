#include "Tovrin/database/database.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <utility>

namespace tovrin {

namespace {

// A connection handed back with a transaction still open would give its next
// user a stale snapshot (a reader) or someone else's half-done writes (the writer).
bool rollBackLeftover(Connection& connection) {
    if (!connection.nativeHandle() || !connection.inTransaction()) return false;
    sqlite3_exec(connection.nativeHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
}

}  // namespace

struct DatabasePool::State {
    State(std::filesystem::path filePath, DatabaseOptions openOptions)
        : path(std::move(filePath)), options(std::move(openOptions)), writer(Connection::open(path, options)) {}

    std::filesystem::path path;
    DatabaseOptions options;

    std::recursive_mutex writerMutex;
    std::optional<Connection> writer;  // guarded by writerMutex; empty once closed
    int writeDepth = 0;   // guarded by writerMutex

    std::mutex readersMutex;
    std::condition_variable readerReturned;
    std::vector<Connection> readers;  // filled in the constructor, then fixed
    std::vector<Connection*> idle;    // guarded by readersMutex
    bool hasReaders = false;           // fixed in the constructor
    std::atomic<bool> closed{false};   // set under readersMutex; refuses new calls

    void runOnWriter(const std::function<void(Connection&)>& body, bool leftoverFails);
};

namespace {

[[noreturn]] void throwClosed() { throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "the database is closed"); }

}  // namespace

// Runs body on the writer, one level deeper. The outermost level rolls back
// a transaction body left open; for a write that is a failure.
void DatabasePool::State::runOnWriter(const std::function<void(Connection&)>& body, bool leftoverFails) {
    std::lock_guard lock(writerMutex);
    if (!writer || (closed && writeDepth == 0)) throwClosed();
    Connection& connection = *writer;
    const bool outermost = writeDepth == 0;
    ++writeDepth;
    try {
        body(connection);
    } catch (...) {
        --writeDepth;
        if (outermost) rollBackLeftover(connection);
        throw;
    }
    --writeDepth;
    if (outermost && rollBackLeftover(connection) && leftoverFails)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "a write left its transaction open; it was rolled back");
}

DatabasePool::DatabasePool(std::filesystem::path path, DatabaseOptions options, int readerCount)
    : m_state(std::make_unique<State>(std::move(path), std::move(options))) {
    DatabaseOptions readerOptions = m_state->options;
    readerOptions.readOnly = true;
    readerOptions.create = false;
    const int count = readerCount > 0 ? readerCount : 0;
    m_state->readers.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_state->readers.push_back(Connection::open(m_state->path, readerOptions));
    for (Connection& reader : m_state->readers) m_state->idle.push_back(&reader);
    m_state->hasReaders = count > 0;
}

DatabasePool::~DatabasePool() = default;

void DatabasePool::write(const std::function<void(Connection&)>& body) { m_state->runOnWriter(body, true); }

void DatabasePool::read(const std::function<void(Connection&)>& body) {
    State& state = *m_state;
    if (state.closed) throwClosed();
    if (!state.hasReaders) {
        state.runOnWriter(body, false);
        return;
    }

    Connection* reader = nullptr;
    {
        std::unique_lock lock(state.readersMutex);
        state.readerReturned.wait(lock, [&] { return state.closed || !state.idle.empty(); });
        if (state.closed) throwClosed();
        reader = state.idle.back();
        state.idle.pop_back();
    }
    struct Return {
        State& state;
        Connection* reader;
        ~Return() {
            rollBackLeftover(*reader);
            {
                std::lock_guard lock(state.readersMutex);
                state.idle.push_back(reader);
            }
            state.readerReturned.notify_one();
        }
    } giveBack{state, reader};
    body(*reader);
}

void DatabasePool::close() {
    State& state = *m_state;
    {
        std::lock_guard writing(state.writerMutex);
        if (!state.writer || state.closed) return;
        if (state.writeDepth > 0) throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "the database cannot close inside a write");
    }
    // New calls are refused from here; the writer is not held while the reads
    // under way finish, so one that writes is refused instead of deadlocking.
    {
        std::unique_lock lock(state.readersMutex);
        state.closed = true;
        state.readerReturned.wait(lock, [&] { return state.idle.size() == state.readers.size(); });
    }
    state.readerReturned.notify_all();
    std::lock_guard writing(state.writerMutex);
    std::lock_guard lock(state.readersMutex);
    state.idle.clear();
    state.readers.clear();
    state.writer.reset();
}

bool DatabasePool::isClosed() const { return m_state->closed; }

}  // namespace tovrin

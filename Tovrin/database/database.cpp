/*
 * Wraps a SQLite connection, its prepared statements and a per-connection statement cache in
 * owning objects that report SQLite failures as DatabaseError. A Connection opens the database,
 * applies its options and hands out statements, freshly prepared or lent from the cache; callers
 * bind, step, then read the columns of the current row. A lent statement returns to its slot when
 * destroyed, or is finalized if the connection has gone. Transactions nest through savepoints,
 * named after a depth counter. One process-wide atomic pointer holds the busy observer, read when
 * a connection opens and again at each observed wait.
 */
#include "Tovrin/database/database.h"
#include "Tovrin/database/busy_wait.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace tovrin {

namespace {

[[noreturn]] void throwMisuse(const char* message) {
    throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, message);
}

// rc is an extended code (extended result codes are switched on for every connection).
[[noreturn]] void throwError(sqlite3* db, int rc) {
    // The connection's message belongs to rc only when its code says so.
    std::string message = db && sqlite3_extended_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5
    // (SQLITE_BUSY).
    throw DatabaseError(rc & 0xff, rc, std::move(message));
}

// SQLite takes statement text lengths as int.
int sqlLength(std::string_view sql) {
    // A larger size could turn negative in the cast, and SQLite takes a negative length as "read
    // up to the first NUL", which a string_view need not have.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw DatabaseError(SQLITE_TOOBIG, SQLITE_TOOBIG, "SQL text is too long");
    }
    return static_cast<int>(sql.size());
}

// SQLITE_ROW and SQLITE_DONE would throw here too, which is why step() sorts out its own result
// codes.
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throwError(db, rc);
}

// Empty text counts as blank, but a comment does not, so callers must still expect SQLite to
// compile non-blank text to no statement.
bool isBlank(std::string_view text) {
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::atomic<BusyWaitObserver*> g_busyWaitObserver{nullptr};

// SQLite's own busy-timeout wait (the same back-off and total), with the
// observer told before each wait. The timeout travels in the context pointer,
// so a moved Connection needs no state of its own.
int waitWhileBusy(void* context, int attempt) {
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Entry i is the time already slept before attempt i, the sum of the delays ahead of it:
    // totals[3] = 1 + 2 + 5 = 8. Change both tables together.
    static constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int steps = static_cast<int>(std::size(delays));
    const auto timeoutMs = static_cast<int>(reinterpret_cast<std::intptr_t>(context));
    int delay = delays[steps - 1];
    // Past the table each attempt adds another 100 ms: attempt 13 gives 228 + 100 * (13 - 11) =
    // 428. Attempts within the table overwrite both values below.
    int prior = totals[steps - 1] + delay * (attempt - (steps - 1));
    if (attempt < steps) {
        delay = delays[attempt];
        prior = totals[attempt];
    }
    // The last wait is cut to what remains of the timeout. With 250 ms, attempt 11 has 228 behind
    // it and sleeps 22; attempt 12 has 328 behind it, so the remainder is -78 and returning 0
    // makes SQLite give up with its busy error.
    if (prior + delay > timeoutMs) {
        delay = timeoutMs - prior;
        if (delay <= 0) return 0;
    }
    // Loaded once, so a concurrent exchange cannot turn the pointer null between the test and the
    // call. With no observer installed the wait goes on silently.
    if (BusyWaitObserver* observer = g_busyWaitObserver.load()) observer->waiting(attempt);
    sqlite3_sleep(delay);
    return 1;
}

}  // namespace

BusyWaitObserver* exchangeBusyWaitObserver(BusyWaitObserver* observer) {
    return g_busyWaitObserver.exchange(observer);
}

DatabaseError::DatabaseError(int code, int extendedCode, std::string message)
    : std::runtime_error(std::move(message)), m_code(code), m_extendedCode(extendedCode) {}

// Doubles embedded quotes, so the name a"b becomes "a""b" and stays one identifier in SQL. An
// empty name gives a pair of quotes.
std::string quoteIdentifier(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    for (char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(std::exchange(other.m_db, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, self-assignment would finalize the very statement it is meant to keep.
    if (this != &other) {
        finalize();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Statement::~Statement() { finalize(); }

// Leaves the object empty, so a second call does nothing and later use throws from requireValid().
// The result of sqlite3_finalize is dropped because it repeats the last step's failure.
void Statement::finalize() {
    if (m_stmt) sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = nullptr;
}

void Statement::requireValid() const {
    if (!m_stmt) throwMisuse("statement is not prepared (moved from or finalized)");
}

void Statement::requireValue(int column) const {
    requireValid();
    // With a current row the data count is the column count: one call answers both checks.
    if (column >= 0 && column < sqlite3_data_count(m_stmt)) return;
    // The data count is 0 before the first step, after the last row and after a reset. This test
    // comes first, so without a row even a bad index is reported as "no current row".
    if (sqlite3_data_count(m_stmt) == 0) throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, "no current row");
    if (column < 0 || column >= sqlite3_column_count(m_stmt)) {
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, "column index out of range: " + std::to_string(column));
    }
}

// Parameter indexes start at 1; a bad one surfaces as SQLITE_RANGE through check(). SQLite also
// refuses to bind while a statement is part way through its rows, so reset() first. Returning
// *this lets binds be chained.
Statement& Statement::bind(int index, std::int64_t value) {
    requireValid();
    check(m_db, sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    requireValid();
    check(m_db, sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    requireValid();
    // A null data pointer would bind NULL; an empty text must stay ''.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text need not
    // outlive it.
    check(m_db, sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
    requireValid();
    if (size == 0) {
        // sqlite3_bind_blob with a null pointer binds NULL; a zero-length blob is a value.
        check(m_db, sqlite3_bind_zeroblob(m_stmt, index, 0));
    } else {
        // Rejected here because SQLite would quietly store NULL in place of the missing bytes. A
        // null pointer with size 0 is accepted above.
        if (!data) throwMisuse("blob data is null");
        check(m_db, sqlite3_bind_blob64(m_stmt, index, data, size, SQLITE_TRANSIENT));
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    requireValid();
    check(m_db, sqlite3_bind_null(m_stmt, index));
    return *this;
}

// The name includes its prefix, as in ":id". An unknown name gives 0, which a later bind refuses
// as out of range.
int Statement::parameterIndex(const char* name) const {
    requireValid();
    return sqlite3_bind_parameter_index(m_stmt, name);
}

bool Statement::step() {
    requireValid();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The text is copied before the reset, since later SQLite calls may overwrite the connection's
    // message.
    std::string message = sqlite3_extended_errcode(m_db) == rc ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    // Ends the failed run, so the statement holds no locks and can be bound and stepped again. Its
    // bindings stay.
    sqlite3_reset(m_stmt);
    throw DatabaseError(rc & 0xff, rc, std::move(message));
}

// Rewinds the statement but keeps its bindings; parameters not bound again carry over into the
// next run. Views of the current row's text become invalid.
void Statement::reset() {
    requireValid();
    // The code returned repeats the last step's error, which step() already threw.
    sqlite3_reset(m_stmt);
}

// Sets the parameters back to NULL without rewinding, so it does not replace reset().
void Statement::clearBindings() {
    requireValid();
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const {
    requireValid();
    return sqlite3_column_count(m_stmt);
}

// Ask for the type before reading the value in another form: SQLite leaves the reported type
// undefined after a conversion.
ColumnType Statement::columnType(int column) const {
    requireValue(column);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
    }
}

bool Statement::isNull(int column) const { return columnType(column) == ColumnType::null; }

// SQLite converts where the stored type differs: NULL reads as 0 and the text '12abc' as 12. Use
// columnOptionalInt64() to tell NULL from 0.
std::int64_t Statement::columnInt64(int column) const {
    requireValue(column);
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const {
    requireValue(column);
    return sqlite3_column_double(m_stmt, column);
}

namespace {

// The text of a column's value, held by SQLite; stmt and column name it for the failure report.
std::string_view valueText(sqlite3_value* value, sqlite3_stmt* stmt, int column) {
    // Taken before the text is read, because the conversion can change the type reported. It
    // separates a NULL value from a failed conversion, both of which give a null pointer.
    const bool wasNull = sqlite3_value_type(value) == SQLITE_NULL;
    const unsigned char* text = sqlite3_value_text(value);
    if (!text) {
        if (!wasNull) {
            // A column call records the failure on the connection, as sqlite3_column_text would have.
            sqlite3_column_type(stmt, column);
            throw DatabaseError(SQLITE_NOMEM, SQLITE_NOMEM, "out of memory reading a text column");
        }
        // NULL reads as empty text, the same as ''; the optional variants keep the two apart.
        return {};
    }
    // The size is asked for after the text, so it is the byte length of the UTF-8 form, and
    // embedded zero bytes are kept.
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// Each sqlite3_column_* call takes the connection's mutex; a column's value
// is fetched once and read with sqlite3_value_*, which take none (a Statement
// is used from one thread at a time), so a text column costs one lock, not three.
std::string_view columnTextOf(sqlite3_stmt* stmt, int column) {
    return valueText(sqlite3_column_value(stmt, column), stmt, column);
}

std::optional<std::string_view> columnOptionalTextOf(sqlite3_stmt* stmt, int column) {
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    return valueText(value, stmt, column);
}

std::optional<double> columnOptionalDoubleOf(sqlite3_stmt* stmt, int column) {
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    return sqlite3_value_double(value);
}

}  // namespace

std::string Statement::columnText(int column) const { return std::string(columnTextView(column)); }

// The view points into memory held by SQLite. It ends with the next step, reset or finalize, or
// when the same column is read in another form; columnText() returns a copy instead.
std::string_view Statement::columnTextView(int column) const {
    requireValue(column);
    return columnTextOf(m_stmt, column);
}

std::vector<std::uint8_t> Statement::columnBlob(int column) const {
    requireValue(column);
    // Fetch the data before its size, so the size belongs to the form the first call produced.
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    // A null pointer can mean NULL, a zero-length blob or a failed allocation. The connection's
    // error code picks out the last; the other two both return an empty vector.
    if (!data || size <= 0) {
        if (size > 0 || sqlite3_errcode(m_db) == SQLITE_NOMEM) {
            throw DatabaseError(SQLITE_NOMEM, SQLITE_NOMEM, "out of memory reading a blob column");
        }
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::optional<std::int64_t> Statement::columnOptionalInt64(int column) const {
    requireValue(column);
    sqlite3_value* value = sqlite3_column_value(m_stmt, column);
    if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    return sqlite3_value_int64(value);
}

std::optional<double> Statement::columnOptionalDouble(int column) const {
    requireValue(column);
    return columnOptionalDoubleOf(m_stmt, column);
}

std::optional<std::string> Statement::columnOptionalText(int column) const {
    const auto text = columnOptionalTextView(column);
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::optional<std::string_view> Statement::columnOptionalTextView(int column) const {
    requireValue(column);
    return columnOptionalTextOf(m_stmt, column);
}

// Checks for a current row once, so the accessors below can skip the checks the Statement readers
// repeat for each value. In return the caller must keep column indexes below width() and stop
// using the object once the statement is reset, finalized or out of rows.
std::optional<RowValues> RowValues::of(const Statement& statement) {
    sqlite3_stmt* stmt = statement.handle();
    if (!stmt || sqlite3_data_count(stmt) == 0) return std::nullopt;
    return RowValues(stmt);
}

int RowValues::width() const { return sqlite3_data_count(m_stmt); }
std::int64_t RowValues::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
double RowValues::real(int column) const { return sqlite3_column_double(m_stmt, column); }
std::optional<double> RowValues::optionalReal(int column) const { return columnOptionalDoubleOf(m_stmt, column); }
std::string_view RowValues::text(int column) const { return columnTextOf(m_stmt, column); }
std::optional<std::string_view> RowValues::optionalText(int column) const { return columnOptionalTextOf(m_stmt, column); }

// NULL gives nullopt, while a zero-length blob gives an empty vector.
std::optional<std::vector<std::uint8_t>> Statement::columnOptionalBlob(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnBlob(column);
}

std::string Statement::columnName(int column) const {
    requireValid();
    // Tested against the column count of the statement, not of a row, so names can be read before
    // the first step.
    if (column < 0 || column >= sqlite3_column_count(m_stmt)) {
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, "column index out of range: " + std::to_string(column));
    }
    const char* name = sqlite3_column_name(m_stmt, column);
    if (!name) throw DatabaseError(SQLITE_NOMEM, SQLITE_NOMEM, "out of memory reading a column name");
    return name;
}

// ---- Statement cache ----------------------------------------------------------

namespace detail {

// Slots are allocated one by one, so their addresses hold when the vector grows; a LentStatement
// keeps a plain pointer to its slot.
struct StatementCacheSlot {
    std::string sql;
    Statement statement;  // empty while lent
    bool lent = false;
    std::uint64_t lastUse = 0;
};

struct StatementCache {
    std::vector<std::unique_ptr<StatementCacheSlot>> slots;
    // A counter, not a time: each cached() call on an open connection raises it, and the slot with
    // the smallest lastUse was lent longest ago.
    std::uint64_t clock = 0;
};

}  // namespace detail

// An empty cache pointer and a null slot mark a statement that belongs to the holder alone;
// giveBack() then just finalizes it.
LentStatement::LentStatement(std::weak_ptr<detail::StatementCache> cache, detail::StatementCacheSlot* slot,
                             Statement statement)
    : m_cache(std::move(cache)), m_slot(slot), m_statement(std::move(statement)) {}

LentStatement::LentStatement(LentStatement&& other) noexcept
    : m_cache(std::move(other.m_cache)), m_slot(std::exchange(other.m_slot, nullptr)), m_statement(std::move(other.m_statement)) {}

LentStatement& LentStatement::operator=(LentStatement&& other) noexcept {
    if (this != &other) {
        // The statement held so far goes back to its slot first; overwriting m_slot before that
        // would leave the slot marked as lent for good.
        giveBack();
        m_cache = std::move(other.m_cache);
        m_slot = std::exchange(other.m_slot, nullptr);
        m_statement = std::move(other.m_statement);
    }
    return *this;
}

LentStatement::~LentStatement() { giveBack(); }

void LentStatement::giveBack() noexcept {
    // Clearing m_slot up front makes a second call harmless, as when the destructor runs after a
    // move.
    detail::StatementCacheSlot* slot = std::exchange(m_slot, nullptr);
    // The slot exists only as long as its cache, which its connection owns.
    if (auto cache = m_cache.lock(); cache && slot) {
        if (m_statement.isValid()) {
            // Reset so it holds no read snapshot; bindings cleared so no caller's text lingers.
            sqlite3_reset(m_statement.handle());
            sqlite3_clear_bindings(m_statement.handle());
            // The move leaves m_statement empty, so the finalize() at the end has nothing to do
            // for a statement that was kept.
            slot->statement = std::move(m_statement);
            slot->lent = false;
        } else {
            // Finalized or moved out by its holder: nothing left to keep.
            std::erase_if(cache->slots, [&](const auto& kept) { return kept.get() == slot; });
        }
    }
    m_cache.reset();
    m_statement.finalize();
}

// ---- Connection ------------------------------------------------------------

Connection::Connection(sqlite3* db, std::filesystem::path path) : m_db(db), m_path(std::move(path)) {}

// The SQLite handle and the cache both keep their addresses, so statements already prepared or
// lent still work after the move.
Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_path(std::move(other.m_path)),
      m_savepointDepth(std::exchange(other.m_savepointDepth, 0)),
      m_cache(std::move(other.m_cache)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The kept statements must go before the close; otherwise the old handle would linger
        // until they were finalized.
        dropCache();
        if (m_db) sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_savepointDepth = std::exchange(other.m_savepointDepth, 0);
        m_cache = std::move(other.m_cache);
    }
    return *this;
}

Connection::~Connection() {
    dropCache();
    // close_v2 defers the release while statements remain, so a Statement that
    // outlives its Connection is finalized safely later.
    if (m_db) sqlite3_close_v2(m_db);
}

void Connection::dropCache() noexcept {
    // The kept statements are finalized here; lent ones see the cache gone and finalize themselves.
    m_cache.reset();
}

// Configures in a fixed order: busy handling first, so that later statements can already wait for
// locks, then the options.prepare callback, foreign keys and finally the journal mode. With
// readOnly set, the create and walJournal options have no effect.
Connection Connection::open(const std::filesystem::path& path, const DatabaseOptions& options) {
    int flags = SQLITE_OPEN_EXRESCODE;
    if (options.readOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create) flags |= SQLITE_OPEN_CREATE;
    }
    std::string name = path.string();
    // The system SQLite reads names starting with "file:" as URIs, whose query
    // could change how the file is opened; a path is always a path.
    if (name.starts_with("file:")) name = "./" + name;

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails. It supplies the message and must
    // still be closed; closing a null handle does nothing.
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError(rc & 0xff, rc, std::move(message));
    }
    Connection connection(db, path);  // closes db if anything below throws
    sqlite3_extended_result_codes(db, 1);
    // SQLite's own wait unless someone is observing waits (PRAGMA busy_timeout
    // then reads 0, as for any custom handler).
    if (options.busyTimeoutMs > 0 && g_busyWaitObserver.load())
        check(db, sqlite3_busy_handler(db, waitWhileBusy,
                                       reinterpret_cast<void*>(static_cast<std::intptr_t>(options.busyTimeoutMs))));
    else
        check(db, sqlite3_busy_timeout(db, options.busyTimeoutMs > 0 ? options.busyTimeoutMs : 0));

    if (options.prepare) options.prepare(connection);

    // Set explicitly in both cases, because SQLite's default depends on how it was built.
    connection.execute(options.foreignKeys ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
    // The name is empty for in-memory and temporary databases, which cannot use WAL and would fail
    // the mode check below.
    const char* file = sqlite3_db_filename(db, "main");
    const bool onDisk = file && *file;
    if (options.walJournal && onDisk && !options.readOnly) {
        Statement pragma = connection.prepare("PRAGMA journal_mode=WAL");
        // SQLite answers with the mode now in force rather than an error when it cannot switch, so
        // the answer has to be compared.
        const std::string mode = pragma.step() ? pragma.columnText(0) : std::string();
        if (mode != "wal") {
            throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR, "could not switch to WAL journal mode (still " + mode + ")");
        }
    }
    return connection;
}

// Overrides readOnly and create in a copy of the options; the other settings apply as they do for
// a file.
Connection Connection::openInMemory(const DatabaseOptions& options) {
    DatabaseOptions memory = options;
    memory.readOnly = false;
    memory.create = true;
    return open(":memory:", memory);
}

void Connection::requireOpen() const {
    if (!m_db) throwMisuse("connection is closed (moved from)");
}

Statement Connection::prepare(std::string_view sql) { return prepareWith(sql, 0); }

Statement Connection::prepareWith(std::string_view sql, unsigned flags) {
    requireOpen();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    check(m_db, sqlite3_prepare_v3(m_db, sql.data(), sqlLength(sql), flags, &stmt, &tail));
    // Takes ownership at once, so the throws below finalize the statement.
    Statement statement(stmt, m_db);
    // SQLite reports success with no statement for empty text or a lone comment.
    if (!stmt) throwMisuse("no SQL statement to prepare");
    const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    // Compiles what follows to see whether it holds a statement. "SELECT 1; -- note" passes
    // because the comment compiles to nothing; "SELECT 1; SELECT 2" is refused, as is trailing
    // text that does not parse.
    if (!isBlank(rest)) {
        sqlite3_stmt* extra = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, rest.data(), sqlLength(rest), &extra, nullptr);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK || extra) throwMisuse("prepare takes one statement; use execute for several");
    }
    return statement;
}

// Looks statements up by their exact text, so a difference in spacing makes a separate entry.
// Values belong in bound parameters; SQL with values written into it would fill the cache with
// entries that are rarely reused.
LentStatement Connection::cached(std::string_view sql) {
    requireOpen();
    if (!m_cache) m_cache = std::make_shared<detail::StatementCache>();
    detail::StatementCache& cache = *m_cache;
    const std::uint64_t now = ++cache.clock;
    detail::StatementCacheSlot* oldestIdle = nullptr;
    for (const auto& slot : cache.slots) {
        if (slot->sql == sql) {
            // Lent out: this caller gets a statement of its own.
            if (slot->lent) return LentStatement({}, nullptr, prepare(sql));
            // The statement moves out to the caller and the slot stays behind, empty and marked,
            // until giveBack() refills or erases it.
            slot->lent = true;
            slot->lastUse = now;
            return LentStatement(m_cache, slot.get(), std::move(slot->statement));
        }
        // Finds the least recently lent idle slot in the same pass. Among lastUse 4 (lent), 7 and
        // 9 it picks 7: a lent slot must not be reused, since its holder still points to it.
        if (!slot->lent && (!oldestIdle || slot->lastUse < oldestIdle->lastUse)) oldestIdle = slot.get();
    }
    // Kept for the connection's life, which SQLite's allocator is told.
    Statement statement = prepareWith(sql, SQLITE_PREPARE_PERSISTENT);
    // The cache is full and all its slots are lent, so this statement stays outside it and is
    // finalized by its holder.
    if (cache.slots.size() >= kStatementCacheSize && !oldestIdle) return LentStatement({}, nullptr, std::move(statement));
    std::string key(sql);  // before the cache changes, so a failed copy leaves it as it was
    detail::StatementCacheSlot* slot = oldestIdle;
    // New slots are added until the limit is reached, even when an idle one exists; after that the
    // oldest idle slot is taken over.
    if (cache.slots.size() < kStatementCacheSize) {
        slot = cache.slots.emplace_back(std::make_unique<detail::StatementCacheSlot>()).get();
    } else {
        slot->statement.finalize();
    }
    slot->sql = std::move(key);
    slot->lent = true;
    slot->lastUse = now;
    return LentStatement(m_cache, slot, std::move(statement));
}

// Runs the statements one after another and discards their rows. Each is compiled after those
// before it have run, so it can use a table they created. Outside a transaction, the work of
// earlier statements stays when a later one fails.
void Connection::execute(std::string_view sql) {
    requireOpen();
    while (!isBlank(sql)) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, sql.data(), sqlLength(sql), &stmt, &tail));
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
        if (!stmt) continue;  // a comment or a lone semicolon
        Statement statement(stmt, m_db);
        while (statement.step()) {
        }
    }
}

void Connection::runAtomically(const std::function<void()>& body) {
    // The depth keeps nested names apart: the outermost savepoint is tovrin_sp1, one opened inside
    // its body tovrin_sp2.
    const std::string name = "tovrin_sp" + std::to_string(m_savepointDepth + 1);
    execute("SAVEPOINT " + name);
    // Raised after SAVEPOINT succeeded, so a failure there leaves the depth as it was.
    ++m_savepointDepth;
    try {
        body();
    } catch (...) {
        --m_savepointDepth;
        // SQLite may already have rolled the whole transaction back (e.g. on a full disk).
        if (inTransaction()) {
            // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. Errors
            // are ignored here so that the body's own exception reaches the caller.
            sqlite3_exec(m_db, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
        }
        throw;
    }
    --m_savepointDepth;
    // Catches a body that swallowed an error after SQLite had rolled everything back, or that
    // ended the transaction itself; its changes must not be reported as kept.
    if (!inTransaction()) throwMisuse("the transaction was rolled back or ended inside a savepoint");
    execute("RELEASE " + name);
}

// Commits when it opened the transaction itself. Called inside another one it becomes a savepoint,
// and its changes last only if the outer transaction commits.
void Connection::transaction(const std::function<void()>& body) {
    requireOpen();
    if (inTransaction()) {
        runAtomically(body);
        return;
    }
    // IMMEDIATE takes the write lock up front, so a writer waits on the busy
    // timeout at BEGIN instead of failing mid-way when its snapshot is stale.
    execute(isReadOnly() ? "BEGIN" : "BEGIN IMMEDIATE");
    try {
        body();
    } catch (...) {
        if (inTransaction()) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!inTransaction()) throwMisuse("the transaction was rolled back or ended inside its body");
    try {
        execute("COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open, for instance when a deferred foreign key
        // is violated. Without this rollback, the next transaction() call would nest inside it and
        // never commit.
        if (inTransaction()) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Outside a transaction there is nothing to nest in, so the body gets a full transaction,
// including the write lock taken at its start.
void Connection::savepoint(const std::function<void()>& body) {
    requireOpen();
    if (!inTransaction()) {
        transaction(body);
        return;
    }
    runAtomically(body);
}

// Looks in the main database alone and does not count views. NOCASE matches SQLite's own handling
// of table names, which ignores ASCII case.
bool Connection::tableExists(std::string_view table) {
    Statement statement = prepare("SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    statement.bind(1, table);
    return statement.step();
}

// Names come in table order. An unknown table gives an empty list, not an error.
std::vector<std::string> Connection::tableColumns(std::string_view table) {
    Statement statement = prepare("SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid");
    statement.bind(1, table);
    std::vector<std::string> columns;
    while (statement.step()) columns.push_back(statement.columnText(0));
    return columns;
}

std::int64_t Connection::lastInsertRowId() const {
    requireOpen();
    return sqlite3_last_insert_rowid(m_db);
}

// Counts the rows of the latest completed INSERT, UPDATE or DELETE, so read it before running
// another.
int Connection::changes() const {
    requireOpen();
    return sqlite3_changes(m_db);
}

// Autocommit is off while a transaction is open, however it was begun, and comes back on when
// SQLite rolls back by itself. The checks after a body rely on this.
bool Connection::inTransaction() const {
    requireOpen();
    return sqlite3_get_autocommit(m_db) == 0;
}

bool Connection::isReadOnly() const {
    requireOpen();
    return sqlite3_db_readonly(m_db, "main") == 1;
}

const std::filesystem::path& Connection::path() const { return m_path; }

}  // namespace tovrin

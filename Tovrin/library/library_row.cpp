/*
 * Moves record values between C++ and SQLite in both directions. Going in, optional fields become
 * SqlValue, and the row writers build a statement from a RecordLayout, bind the values by position
 * and step it once. Coming out, LibraryRow finds columns by name, and a missing column, an
 * unexpected NULL or a malformed value ends in LibraryRecordDecodingError. The writers rest on one
 * convention: the layout lists its key columns first, and values follow the layout's column order.
 */
#include "Tovrin/library/detail/library_row.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <string>

namespace tovrin::detail {

SqlValue sqlDate(SystemTime time) { return formatDatetimeText(time); }

// An absent time becomes SQL NULL through monostate, which bindValue() hands to bindNull(). The
// optional converters below follow the same rule.
SqlValue sqlDate(const std::optional<SystemTime>& time) {
    if (!time) return std::monostate{};
    return formatDatetimeText(*time);
}

SqlValue sqlText(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return *text;
}

SqlValue sqlBlob(const std::optional<LibraryBytes>& bytes) {
    if (!bytes) return std::monostate{};
    return *bytes;
}

SqlValue sqlInteger(const std::optional<std::int64_t>& value) {
    if (!value) return std::monostate{};
    return *value;
}

void bindValue(Statement& statement, int index, const SqlValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        statement.bindNull(index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        statement.bind(index, *integer);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        statement.bind(index, std::string_view(*text));
    } else {
        // Whatever is not NULL, integer or text is taken as bytes, so an alternative added to
        // SqlValue needs its own branch, or std::get throws.
        statement.bind(index, std::get<LibraryBytes>(value));
    }
}

LibraryRow::LibraryRow(const Statement& statement) : m_statement(statement) {
    const int count = statement.columnCount();
    m_names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_names.push_back(statement.columnName(i));
}

// Compares names exactly, case included, and returns the first match: with columns id, path, id,
// asking for id gives 0. require() and isNull() turn the -1 into an error.
int LibraryRow::find(std::string_view column) const {
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == column) return static_cast<int>(i);
    return -1;
}

// Always throws. Callers depend on that: date() would otherwise dereference an empty optional, and
// require() would pass -1 to the statement.
void LibraryRow::fail(std::string_view column, std::string_view problem) {
    throw LibraryRecordDecodingError("column " + std::string(column) + ": " + std::string(problem));
}

int LibraryRow::require(std::string_view column) const {
    const int index = find(column);
    if (index < 0) fail(column, "missing");
    if (m_statement.isNull(index)) fail(column, "NULL where a value is required");
    return index;
}

// A column missing from the result is an error, not a NULL, so the optional readers cannot hide a
// query that forgot to select it.
bool LibraryRow::isNull(std::string_view column) const {
    const int index = find(column);
    if (index < 0) fail(column, "missing");
    return m_statement.isNull(index);
}

std::string LibraryRow::text(std::string_view column) const { return m_statement.columnText(require(column)); }

std::optional<std::string> LibraryRow::optionalText(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

LibraryBytes LibraryRow::blob(std::string_view column) const { return m_statement.columnBlob(require(column)); }

std::optional<LibraryBytes> LibraryRow::optionalBlob(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return blob(column);
}

std::int64_t LibraryRow::integer(std::string_view column) const {
    const int index = require(column);
    // SQLite lets an ordinary column hold any storage class, and its integer read turns text such
    // as 'abc' into 0, so the stored type is checked first.
    if (m_statement.columnType(index) != ColumnType::integer) fail(column, "not an integer");
    return m_statement.columnInt64(index);
}

std::optional<std::int64_t> LibraryRow::optionalInteger(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

// Covers 0 to 2^63 - 1, the non-negative half of SQLite's signed integers; a negative value is
// refused rather than wrapped into a huge one.
std::uint64_t LibraryRow::unsignedInteger(std::string_view column) const {
    const std::int64_t value = integer(column);
    if (value < 0) fail(column, "negative");
    return static_cast<std::uint64_t>(value);
}

bool LibraryRow::boolean(std::string_view column) const {
    const std::int64_t value = integer(column);
    if (value != 0 && value != 1) fail(column, "not 0 or 1");
    return value == 1;
}

SystemTime LibraryRow::date(std::string_view column) const {
    const std::string stored = text(column);
    const auto time = parseDatetimeText(stored);
    if (!time) fail(column, "not a DATETIME text: \"" + stored + "\"");
    return *time;
}

std::optional<SystemTime> LibraryRow::optionalDate(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return date(column);
}

LibraryDirectoryAvailability LibraryRow::availability(std::string_view column) const {
    const std::string stored = text(column);
    const auto value = libraryDirectoryAvailabilityFromRaw(stored);
    if (!value) fail(column, "unknown availability \"" + stored + "\"");
    return *value;
}

LibraryForgetStage LibraryRow::forgetStage(std::string_view column) const {
    const std::string stored = text(column);
    const auto value = libraryForgetStageFromRaw(stored);
    if (!value) fail(column, "unknown forget stage \"" + stored + "\"");
    return *value;
}

namespace {

std::string joined(const std::vector<std::string_view>& names, std::size_t from, std::size_t to,
                   std::string_view separator, std::string_view suffix) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += separator;
        out += names[i];
        out += suffix;
    }
    return out;
}

void bindAll(Statement& statement, const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) bindValue(statement, static_cast<int>(i) + 1, values[i]);
}

std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i ? ", ?" + std::to_string(i + 1) : "?1";
    return out;
}

// "a = ?1 AND b = ?2" (or joined by ", ") over columns [from, to), numbering from 1.
std::string assignments(const RecordLayout& layout, std::size_t from, std::size_t to, std::string_view separator) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += separator;
        // The number is the column's place in the whole layout, not in the range. With columns id,
        // path, name and one key, updateRow() gets "path = ?2, name = ?3" and "id = ?1", so one
        // values vector serves both clauses.
        out += std::string(layout.columns[i]) + " = ?" + std::to_string(i + 1);
    }
    return out;
}

}  // namespace

std::string columnList(const RecordLayout& layout, std::string_view prefix) {
    std::string out;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        if (i) out += ", ";
        if (!prefix.empty()) {
            out += prefix;
            out += '.';
        }
        out += layout.columns[i];
    }
    return out;
}

// Needs one value per layout column: the column list comes from the layout, the placeholders from
// values, and SQLite rejects differing counts. A key conflict is not absorbed here, unlike in
// saveRow().
void insertRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values) {
    Statement statement = connection.prepare("INSERT INTO " + std::string(layout.table) + " (" + columnList(layout) +
                                             ") VALUES (" + placeholders(values.size()) + ")");
    bindAll(statement, values);
    statement.step();
}

bool updateRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values) {
    const std::size_t n = layout.columns.size();
    Statement statement = connection.prepare("UPDATE " + std::string(layout.table) + " SET " +
                                             assignments(layout, layout.keyCount, n, ", ") + " WHERE " +
                                             assignments(layout, 0, layout.keyCount, " AND "));
    bindAll(statement, values);
    statement.step();
    // Read directly after the step, since another write on this connection would replace the
    // count. SQLite counts matched rows even when nothing differs, so false means no row had this
    // key.
    return connection.changes() > 0;
}

// An upsert that changes the existing row in place, where INSERT OR REPLACE would delete it first
// and set off ON DELETE actions. The key columns need a primary key or unique index as conflict
// target, and the layout at least one column beyond the key.
void saveRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values) {
    const std::size_t n = layout.columns.size();
    Statement statement = connection.prepare(
        "INSERT INTO " + std::string(layout.table) + " (" + columnList(layout) + ") VALUES (" +
        placeholders(values.size()) + ") ON CONFLICT (" + joined(layout.columns, 0, layout.keyCount, ", ", "") +
        ") DO UPDATE SET " + [&] {
            std::string out;
            for (std::size_t i = layout.keyCount; i < n; ++i) {
                if (i > layout.keyCount) out += ", ";
                out += std::string(layout.columns[i]) + " = excluded." + std::string(layout.columns[i]);
            }
            return out;
        }());
    bindAll(statement, values);
    statement.step();
}

bool deleteRow(Connection& connection, const RecordLayout& layout, const std::vector<SqlValue>& values) {
    Statement statement = connection.prepare("DELETE FROM " + std::string(layout.table) + " WHERE " +
                                             assignments(layout, 0, layout.keyCount, " AND "));
    // The statement has parameters for the key alone, so a full record's values may be passed but
    // only the first keyCount are bound; bindAll() would run past the last parameter.
    for (std::size_t i = 0; i < layout.keyCount; ++i) bindValue(statement, static_cast<int>(i) + 1, values[i]);
    statement.step();
    return connection.changes() > 0;
}

}  // namespace tovrin::detail

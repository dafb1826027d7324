#pragma once
// Reading typed values out of tag rows by column name. The layer's column
// accessors convert between storage classes silently; these check the class
// first, so a damaged row fails with an error instead of a made-up value.

#include "Tovrin/database/database.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::detail {

// The column indexes of one prepared statement, by name.
class UserTagRowColumns {
public:
    UserTagRowColumns(const Statement& statement, std::string_view table);
    // The index of the column; UserTagRowDecodingError when the statement has none.
    int require(std::string_view name) const;
    std::optional<int> find(std::string_view name) const;
    const std::string& table() const { return m_table; }

private:
    std::string m_table;
    std::vector<std::string> m_names;
};

// NULL gives nothing; another storage class than the one asked for throws
// UserTagRowDecodingError. Integers are accepted where a real is asked for.
std::optional<std::string> rowText(const Statement& row, const UserTagRowColumns& columns, std::string_view name);
std::optional<double> rowReal(const Statement& row, const UserTagRowColumns& columns, std::string_view name);
std::optional<std::int64_t> rowInteger(const Statement& row, const UserTagRowColumns& columns, std::string_view name);
std::optional<std::vector<std::uint8_t>> rowBlob(const Statement& row, const UserTagRowColumns& columns,
                                                 std::string_view name);
// A JSON column (BLOB or TEXT), parsed; json::DecodingError when it does not parse.
Json rowJson(const Statement& row, const UserTagRowColumns& columns, std::string_view name);
// UUID text; anything else (NULL, a number, text that is no UUID) is
// UserTagError invalidSource.
Uuid rowUuid(const Statement& row, const UserTagRowColumns& columns, std::string_view name);

UserTagSource decodeSourceRow(const Statement& row, const UserTagRowColumns& columns);
UserTagSource decodeLegacySourceRow(const Statement& row, const UserTagRowColumns& columns);
UserTagAssignment decodeAssignmentRow(const Statement& row, const UserTagRowColumns& columns, UserTagRowLayout layout);

// Source ids of a one-column statement stepped to its end; text that is no
// UUID is skipped.
void collectIDs(Statement& select, std::set<Uuid>& into);

// Sorted upper-case id texts as one JSON array text, for
// "IN (SELECT value FROM json_each(?))".
std::string idArrayText(const std::set<Uuid>& ids);
std::string idArrayText(const std::vector<std::string>& sortedIDs);

// The folder of a path (its last component removed).
std::string folderOf(std::string_view path);

// One statement of a loop: prepared at its first use, reset before each
// later one (the caller binds every parameter again).
class CachedStatement {
public:
    CachedStatement(Connection& db, std::string_view sql) : m_db(db), m_sql(sql) {}
    Statement& next();

private:
    Connection& m_db;
    std::string_view m_sql;
    Statement m_statement;
};

// The two column projections, each statement prepared once for many rows.
class ColumnProjection {
public:
    explicit ColumnProjection(Connection& db);
    // Writes the source's columns, clearing its duration and check result.
    void source(const UserTagSource& source);
    void assignment(const UserTagAssignment& assignment);

private:
    CachedStatement m_source;
    CachedStatement m_assignment;
};

}  // namespace tovrin::detail

/*
 * Translates between rows of the tag tables and the objects of a UserTagArchive. For reading,
 * UserTagRowColumns turns column names into positions, the typed readers check a value's storage
 * class before taking it, and the decoders build sources, assignments and tags from them.
 * loadArchive runs these decoders over the tables and can validate the assembled whole. For
 * writing, ColumnProjection fills the columns of rows that already exist, preparing each update
 * once and reusing it.
 */
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include <algorithm>

namespace tovrin {
namespace detail {
namespace {

using Kind = UserTagError::Kind;

// The names carry their article so that they fit into the sentence built by wrongClass.
const char* storageClassName(ColumnType type) {
    switch (type) {
    case ColumnType::integer: return "an integer";
    case ColumnType::real: return "a real";
    case ColumnType::text: return "text";
    case ColumnType::blob: return "a blob";
    case ColumnType::null: return "NULL";
    }
    // Reached only by a value outside the listed enumerators. With no default label, compilers can
    // warn when a new enumerator is not handled.
    return "an unknown value";
}

// Does not return, so the readers can take the value right after their check. A message reads like
// "user_tags.name holds a blob where text is expected".
[[noreturn]] void wrongClass(const UserTagRowColumns& columns, std::string_view name, ColumnType found,
                             const char* expected) {
    throw UserTagRowDecodingError(columns.table() + "." + std::string(name) + " holds " + storageClassName(found) +
                                  " where " + expected + " is expected");
}

}  // namespace

// Positions are indexes into this list, so the object may serve only statements that return the
// same columns in the same order.
UserTagRowColumns::UserTagRowColumns(const Statement& statement, std::string_view table) : m_table(table) {
    const int count = statement.columnCount();
    m_names.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) m_names.push_back(statement.columnName(i));
}

// The comparison is exact, including case, and the first of two equally named columns wins.
std::optional<int> UserTagRowColumns::find(std::string_view name) const {
    const auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it == m_names.end()) return std::nullopt;
    return int(it - m_names.begin());
}

// A missing column throws, so an empty result from the optional readers below means NULL and
// nothing else.
int UserTagRowColumns::require(std::string_view name) const {
    if (const auto index = find(name)) return *index;
    throw UserTagRowDecodingError(m_table + " has no column " + std::string(name));
}

std::optional<std::string> rowText(const Statement& row, const UserTagRowColumns& columns, std::string_view name) {
    const int index = columns.require(name);
    const ColumnType type = row.columnType(index);
    if (type == ColumnType::null) return std::nullopt;
    // SQLite converts values on access, so without this check a number in a text column would
    // quietly come back as its digits.
    if (type != ColumnType::text) wrongClass(columns, name, type, "text");
    return row.columnText(index);
}

std::optional<double> rowReal(const Statement& row, const UserTagRowColumns& columns, std::string_view name) {
    const int index = columns.require(name);
    const ColumnType type = row.columnType(index);
    if (type == ColumnType::null) return std::nullopt;
    // Integers are accepted as well: a date or duration stored as the integer 5 reads as 5.0.
    if (type != ColumnType::real && type != ColumnType::integer) wrongClass(columns, name, type, "a number");
    return row.columnDouble(index);
}

std::optional<std::int64_t> rowInteger(const Statement& row, const UserTagRowColumns& columns, std::string_view name) {
    const int index = columns.require(name);
    const ColumnType type = row.columnType(index);
    if (type == ColumnType::null) return std::nullopt;
    // Stricter than rowReal: a value held as the real 5.0 is refused, although it is a whole
    // number.
    if (type != ColumnType::integer) wrongClass(columns, name, type, "an integer");
    return row.columnInt64(index);
}

std::optional<std::vector<std::uint8_t>> rowBlob(const Statement& row, const UserTagRowColumns& columns,
                                                 std::string_view name) {
    const int index = columns.require(name);
    const ColumnType type = row.columnType(index);
    if (type == ColumnType::null) return std::nullopt;
    if (type != ColumnType::blob) wrongClass(columns, name, type, "a blob");
    return row.columnBlob(index);
}

Json rowJson(const Statement& row, const UserTagRowColumns& columns, std::string_view name) {
    const int index = columns.require(name);
    const ColumnType type = row.columnType(index);
    // The result is not optional, so NULL fails here like any other wrong class.
    if (type != ColumnType::blob && type != ColumnType::text) wrongClass(columns, name, type, "JSON");
    // A blob is read through the text accessor too, its bytes being taken as the JSON text.
    return json::parse(row.columnText(index));
}

// For columns that must hold an id: NULL, another storage class and malformed text all throw, and
// the message names the table and column.
Uuid rowUuid(const Statement& row, const UserTagRowColumns& columns, std::string_view name) {
    const int index = columns.require(name);
    const std::string where = columns.table() + "." + std::string(name);
    if (row.columnType(index) != ColumnType::text) throw UserTagError(Kind::invalidSource, where + " is not UUID text");
    const std::string text = row.columnText(index);
    const auto id = Uuid::parse(text);
    if (!id) throw UserTagError(Kind::invalidSource, where + " \"" + text + "\" is not a UUID");
    return *id;
}

// The id is decoded first so that the later error can name the source. Path, size and date are
// required; the bookmark, the identifiers, the creation date and the path on the volume stay empty
// when their columns are NULL.
UserTagSource decodeSourceRow(const Statement& row, const UserTagRowColumns& columns) {
    UserTagSource source;
    source.id = rowUuid(row, columns, "id");
    auto path = rowText(row, columns, "path");
    const auto byteCount = rowInteger(row, columns, "byte_count");
    const auto modifiedAt = rowReal(row, columns, "modified_at");
    if (!path || !byteCount || !modifiedAt)
        throw UserTagError(Kind::invalidSource, "source " + source.id.string() + " lacks its path, size or date");
    source.path = std::move(*path);
    source.byteCount = *byteCount;
    source.modifiedAt = *modifiedAt;
    source.bookmark = rowBlob(row, columns, "bookmark");
    source.volumeIdentifier = rowBlob(row, columns, "volume_identifier");
    source.fileResourceIdentifier = rowBlob(row, columns, "file_resource_identifier");
    source.createdAt = rowReal(row, columns, "created_at");
    source.volumeRelativePath = rowText(row, columns, "volume_relative_path");
    return source;
}

// Touches only the id and payload columns, so it also works on a table that lacks the separate
// columns decodeSourceRow requires.
UserTagSource decodeLegacySourceRow(const Statement& row, const UserTagRowColumns& columns) {
    const Uuid id = rowUuid(row, columns, "id");
    UserTagSource source = decodeUserTagSource(rowJson(row, columns, "payload"));
    // The backfill writes the columns of the row with the payload's id: a
    // payload of another id would leave this row without columns for good.
    if (source.id != id) throw UserTagError(Kind::invalidSource, "the payload of source " + id.string() + " has another id");
    return source;
}

UserTagAssignment decodeAssignmentRow(const Statement& row, const UserTagRowColumns& columns, UserTagRowLayout layout) {
    UserTagAssignment assignment;
    assignment.tagID = rowUuid(row, columns, "tag_id");
    assignment.target.sourceID = rowUuid(row, columns, "source_id");
    const auto assignedAt = rowReal(row, columns, "assigned_at");
    if (!assignedAt) throw UserTagRowDecodingError(columns.table() + ".assigned_at is NULL");
    assignment.assignedAt = *assignedAt;

    // With another layout target_kind is not even looked up, because require would throw if the
    // table had no such column.
    const std::optional<std::string> kind =
        layout == UserTagRowLayout::current ? rowText(row, columns, "target_kind") : std::nullopt;
    // Also taken for a row of the current layout whose target_kind is NULL; its extent is then
    // read from the JSON column.
    if (!kind) {
        assignment.target.extent = decodeUserTagExtent(rowJson(row, columns, "extent"));
    } else if (*kind == "file") {
        assignment.target.extent = UserTagExtent::wholeFile();
    } else if (*kind == "range") {
        const auto start = rowReal(row, columns, "start_seconds");
        const auto end = rowReal(row, columns, "end_seconds");
        // A range needs both ends: a row with start 2.5 and a NULL end throws instead of becoming
        // an open range.
        if (!start || !end) throw UserTagError(Kind::invalidRange, "a range assignment without both bounds");
        assignment.target.extent = UserTagExtent::range(MomentInterval(*start, *end));
    } else {
        throw UserTagError(Kind::invalidRange, "target kind \"" + *kind + "\"");
    }
    return assignment;
}

// The id must be the first selected column. Ids are added without clearing the set, so several
// searches can share one. Unlike rowUuid, this skips values that are not text or not a UUID
// instead of throwing.
void collectIDs(Statement& select, std::set<Uuid>& into) {
    while (select.step()) {
        if (select.columnType(0) != ColumnType::text) continue;
        if (const auto id = Uuid::parse(select.columnText(0))) into.insert(*id);
    }
}

// Keeps the order it is given and does not sort. An empty list becomes "[]", for which json_each
// returns no rows, so an IN over it matches nothing.
std::string idArrayText(const std::vector<std::string>& sortedIDs) {
    Json array = Json::array();
    for (const auto& id : sortedIDs) array.push_back(id);
    return json::encodeCompact(array);
}

std::string idArrayText(const std::set<Uuid>& ids) {
    std::vector<std::string> texts;
    texts.reserve(ids.size());
    for (const Uuid& id : ids) texts.push_back(id.string());
    // Sorting the texts makes the result depend on the set's contents alone, not on how Uuid
    // orders its values.
    std::sort(texts.begin(), texts.end());
    return idArrayText(texts);
}

// Used both to fill directory_path and to test a located file against the requested folders, so
// both sides cut a path in the same way.
std::string folderOf(std::string_view path) { return parentDirectoryPath(path); }

}  // namespace detail

namespace {

using detail::UserTagRowColumns;

// Each of the four columns is required, so a single tag row with a NULL in one of them stops the
// whole load.
UserTag decodeTagRow(const Statement& row, const UserTagRowColumns& columns) {
    const Uuid id = detail::rowUuid(row, columns, "id");
    const auto name = detail::rowText(row, columns, "name");
    if (!name) throw UserTagRowDecodingError("user_tags.name is NULL");
    const auto createdAt = detail::rowReal(row, columns, "created_at");
    const auto updatedAt = detail::rowReal(row, columns, "updated_at");
    if (!createdAt || !updatedAt) throw UserTagRowDecodingError("user_tags dates are NULL");
    return UserTag{id, UserTagName::make(*name), *createdAt, *updatedAt};
}

// Steps a statement, decoding each row with the columns read once.
template <typename Decode>
void forEachRow(Statement& statement, std::string_view table, Decode decode) {
    // Built at the first row, so a query without rows never reads its column names.
    std::optional<UserTagRowColumns> columns;
    while (statement.step()) {
        if (!columns) columns.emplace(statement, table);
        decode(statement, *columns);
    }
}

}  // namespace

// Reads the column names anew for this one row; a loop over many rows should keep one
// UserTagRowColumns, as forEachRow does.
UserTagSource UserTagStore::decodeSourceRow(const Statement& row) {
    return detail::decodeSourceRow(row, UserTagRowColumns(row, "user_tag_sources"));
}

UserTagAssignment UserTagStore::decodeAssignmentRow(const Statement& row, UserTagRowLayout layout) {
    return detail::decodeAssignmentRow(row, UserTagRowColumns(row, "user_tag_assignments"), layout);
}

// For both filters, no set means everything and an empty set means nothing. They apply to sources
// and assignments only: tags and aliases are read in full, as are redirects in the current layout,
// so the archive can hold tags that none of its assignments use.
UserTagArchive UserTagStore::loadArchive(Connection& db, UserTagRowLayout layout,
                                         const std::optional<std::set<Uuid>>& sourceIDs,
                                         const std::optional<std::set<Uuid>>& tagIDs, bool validate) {
    UserTagArchive archive;
    archive.schemaVersion = UserTagArchive::kSchemaVersion;

    Statement tags = db.prepare("SELECT * FROM user_tags ORDER BY id");
    forEachRow(tags, "user_tags",
               [&](const Statement& row, const UserTagRowColumns& c) { archive.tags.push_back(decodeTagRow(row, c)); });

    // One JSON array per id set instead of one parameter per id: a set of
    // any size stays one statement below the build's parameter limit.
    const std::string sourceClause = sourceIDs ? " WHERE id IN (SELECT value FROM json_each(?))" : "";
    Statement sources = db.prepare("SELECT * FROM user_tag_sources" + sourceClause + " ORDER BY id");
    if (sourceIDs) sources.bind(1, detail::idArrayText(*sourceIDs));
    forEachRow(sources, "user_tag_sources", [&](const Statement& row, const UserTagRowColumns& c) {
        archive.sources.push_back(layout == UserTagRowLayout::current ? detail::decodeSourceRow(row, c)
                                                                      : detail::decodeLegacySourceRow(row, c));
    });

    std::string assignmentClause = sourceIDs ? " WHERE source_id IN (SELECT value FROM json_each(?))" : "";
    // The first condition present brings WHERE and a second one AND, so each combination of the
    // two filters gives a valid statement.
    if (tagIDs) assignmentClause += std::string(assignmentClause.empty() ? " WHERE " : " AND ") +
                                    "tag_id IN (SELECT value FROM json_each(?))";
    // "+": sorted after a scan of the table, not read in key order through
    // the key's index, which costs a seek into the table for every row.
    Statement assignments =
        db.prepare("SELECT * FROM user_tag_assignments" + assignmentClause + " ORDER BY +tag_id, source_id, extent_key");
    // Counted because the position depends on the filters: the tag ids are parameter 2 when source
    // ids are given and parameter 1 otherwise. The binding order must follow the order of the
    // conditions above.
    int parameter = 1;
    if (sourceIDs) assignments.bind(parameter++, detail::idArrayText(*sourceIDs));
    if (tagIDs) assignments.bind(parameter++, detail::idArrayText(*tagIDs));
    forEachRow(assignments, "user_tag_assignments", [&](const Statement& row, const UserTagRowColumns& c) {
        archive.assignments.push_back(detail::decodeAssignmentRow(row, c, layout));
    });

    // In any other layout the redirects table is not queried and the archive's redirects stay
    // empty.
    if (layout == UserTagRowLayout::current) {
        Statement redirects = db.prepare("SELECT * FROM user_tag_redirects");
        forEachRow(redirects, "user_tag_redirects", [&](const Statement& row, const UserTagRowColumns& c) {
            archive.redirects[detail::rowUuid(row, c, "retired_tag_id")] = detail::rowUuid(row, c, "tag_id");
        });
    }
    Statement aliases = db.prepare("SELECT * FROM user_tag_aliases");
    forEachRow(aliases, "user_tag_aliases", [&](const Statement& row, const UserTagRowColumns& c) {
        const auto key = detail::rowText(row, c, "name_key");
        if (!key) throw UserTagRowDecodingError("user_tag_aliases.name_key is NULL");
        archive.aliases[*key] = detail::rowUuid(row, c, "tag_id");
    });

    // Rows an earlier version wrote are read as they were written.
    return validate ? archive.validated(UserTagArchive::PathRule::asStored) : archive;
}

namespace detail {

// Prepares on first use and resets from then on, so a projection that writes only sources never
// prepares the assignment update. The returned reference is to the one shared statement: finish
// with it before calling next() again.
Statement& CachedStatement::next() {
    if (m_statement.isValid()) m_statement.reset();
    else m_statement = m_db.prepare(m_sql);
    return m_statement;
}

// Writing a source also clears its duration and verification, which belonged to the earlier state
// of the row. Until they are filled again, storedDurations has nothing for that source and
// folderPaths falls back to directory_path.
ColumnProjection::ColumnProjection(Connection& db)
    : m_source(db,
               "UPDATE user_tag_sources SET path = ?, directory_path = ?, volume_identifier = ?, "
               "file_resource_identifier = ?, volume_relative_path = ?, created_at = ?, byte_count = ?, modified_at = ?, "
               "bookmark = ?, media_kind = ?, duration_seconds = NULL, status = 'unverified', verified_at = NULL, "
               "verified_path = NULL, verified_directory = NULL WHERE id = ?"),
      m_assignment(db,
                   "UPDATE user_tag_assignments SET target_kind = ?, start_seconds = ?, end_seconds = ? "
                   "WHERE tag_id = ? AND source_id = ? AND extent_key = ?") {}

// This is an UPDATE, so the row must already exist: an unknown id changes no row and raises no
// error here.
void ColumnProjection::source(const UserTagSource& source) {
    Statement& update = m_source.next();
    update.bind(1, source.path);
    // Derived from the path in the same update, so the two columns cannot drift apart.
    update.bind(2, folderOf(source.path));
    update.bind(3, source.volumeIdentifier);
    update.bind(4, source.fileResourceIdentifier);
    update.bind(5, source.volumeRelativePath);
    update.bind(6, source.createdAt);
    update.bind(7, source.byteCount);
    update.bind(8, source.modifiedAt);
    update.bind(9, source.bookmark);
    // The media kind is likewise worked out from the path being written, so a new path renews it.
    update.bind(10, mediaKindName(classifyMediaKind(source.path, std::nullopt, false).kind));
    update.bind(11, source.id.string());
    update.step();
}

// Tag, source and extent key together pick the row, and only the three target columns change. The
// key computed from the extent must equal the stored extent_key, or no row is updated.
void ColumnProjection::assignment(const UserTagAssignment& assignment) {
    Statement& update = m_assignment.next();
    if (const auto& range = assignment.target.extent.interval()) {
        update.bind(1, "range");
        update.bind(2, range->startSeconds());
        update.bind(3, range->endSeconds());
    } else {
        update.bind(1, "file");
        // The bounds are bound to NULL explicitly because a plain SQLite reset keeps earlier
        // bindings: after a range from 2 to 5, a whole-file assignment could otherwise be written
        // with those bounds.
        update.bindNull(2);
        update.bindNull(3);
    }
    update.bind(4, assignment.tagID.string());
    update.bind(5, assignment.target.sourceID.string());
    update.bind(6, assignment.target.extent.storageKey());
    update.step();
}

}  // namespace detail

// Prepares its statement for this single row; code writing many rows saves that cost by keeping
// one ColumnProjection.
void UserTagStore::projectSourceColumns(Connection& db, const UserTagSource& source) {
    detail::ColumnProjection(db).source(source);
}

void UserTagStore::projectAssignmentColumns(Connection& db, const UserTagAssignment& assignment) {
    detail::ColumnProjection(db).assignment(assignment);
}

}  // namespace tovrin

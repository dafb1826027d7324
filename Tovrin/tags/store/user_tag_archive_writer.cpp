// The one routine every change of the tag state ends in: compare the target
// archive with the stored collections and issue only the row statements that
// turn the one into the other.
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <unordered_map>
#include <unordered_set>

namespace tovrin {
namespace {

using detail::CachedStatement;

std::string encodedJson(const Json& value) { return json::encodeCompact(value); }

// Only a pointer and a length are handed over, so both callers build the text in a local that
// lives past the step. The value goes in as a BLOB; rowJson reads BLOB and TEXT alike.
void bindJsonBlob(Statement& statement, int index, const std::string& text) {
    statement.bindBlob(index, text.data(), text.size());
}

// The index points into items, so the vector must outlive it and must not grow meanwhile. Of two
// items with one id, emplace keeps the first.
template <typename T>
std::unordered_map<Uuid, const T*> byID(const std::vector<T>& items) {
    std::unordered_map<Uuid, const T*> index;
    index.reserve(items.size());
    for (const T& item : items) index.emplace(item.id, &item);
    return index;
}

template <typename T>
std::unordered_set<Uuid> idsOf(const std::vector<T>& items) {
    std::unordered_set<Uuid> ids;
    ids.reserve(items.size());
    for (const T& item : items) ids.insert(item.id);
    return ids;
}

// Deletes by id the stored rows whose id the target lacks.
template <typename T>
void deleteRowsMissingFrom(Connection& db, std::string_view sql, const std::vector<T>& stored,
                           const std::vector<T>& target) {
    const std::unordered_set<Uuid> kept = idsOf(target);
    // Nothing is prepared until a row really has to go, since CachedStatement prepares in next().
    // It keeps only a view of the SQL, which must outlive it; a literal does.
    CachedStatement remove(db, sql);
    for (const T& item : stored) {
        if (kept.contains(item.id)) continue;
        Statement& statement = remove.next();
        statement.bind(1, item.id.string());
        statement.step();
    }
}

// Whether the alias map has exactly this entry.
bool hasAlias(const std::map<std::string, Uuid>& aliases, const std::string& key, const Uuid& tagID) {
    const auto it = aliases.find(key);
    return it != aliases.end() && it->second == tagID;
}

}  // namespace

// current must be exactly what the tables hold, as the differences are worked out from it and the
// tables are not read here. Rows that name a tag or source are deleted before it and inserted
// after it. The work is many single statements, so the caller must hold one write transaction, as
// perform and revert do; a failure halfway would otherwise leave a mixture of both states.
void UserTagStore::applyArchive(Connection& db, const UserTagArchive& target, const UserTagArchive& current,
                                bool targetValidated) {
    // Called for the check alone, before the first row is touched. perform has checked its archive
    // already and passes true; revert passes false.
    if (!targetValidated) target.validated(UserTagArchive::PathRule::asStored);

    // Redirects are not compared row by row: one difference clears the table here, before any tag
    // goes, and the whole map is written back once the target's tags are in.
    const bool redirectsDiffer = target.redirects != current.redirects;
    if (redirectsDiffer) db.prepare("DELETE FROM user_tag_redirects").step();

    // Whole values are compared, not key(), so an assignment that differs from its stored form is
    // deleted here and inserted again further down.
    const std::unordered_set<UserTagAssignment> targetAssignments(target.assignments.begin(), target.assignments.end());
    CachedStatement deleteAssignment(db,
                                     "DELETE FROM user_tag_assignments WHERE tag_id = ? AND source_id = ? AND extent_key = ?");
    for (const UserTagAssignment& assignment : current.assignments) {
        if (targetAssignments.contains(assignment)) continue;
        Statement& statement = deleteAssignment.next();
        statement.bind(1, assignment.tagID.string())
            .bind(2, assignment.target.sourceID.string())
            .bind(3, assignment.target.extent.storageKey());
        statement.step();
    }

    CachedStatement deleteAlias(db, "DELETE FROM user_tag_aliases WHERE name_key = ?");
    for (const auto& [key, tagID] : current.aliases) {
        // An alias that moves to another tag counts as missing: with x going from tag A to tag B,
        // the row x, A is deleted here and x, B is inserted at the end.
        if (hasAlias(target.aliases, key, tagID)) continue;
        Statement& statement = deleteAlias.next();
        statement.bind(1, key);
        statement.step();
    }

    // Tags that go must go before the renames below, as a changed tag may take the name key of a
    // deleted one.
    deleteRowsMissingFrom(db, "DELETE FROM user_tags WHERE id = ?", current.tags, target.tags);
    deleteRowsMissingFrom(db, "DELETE FROM user_tag_sources WHERE id = ?", current.sources, target.sources);

    // Every changed tag first moves off its name key, so tags may swap names
    // or take one another gives up within one change without breaking UNIQUE.
    const auto storedTags = byID(current.tags);
    std::vector<const UserTag*> changedTags;
    for (const UserTag& tag : target.tags) {
        const auto stored = storedTags.find(tag.id);
        if (stored == storedTags.end() || *stored->second != tag) changedTags.push_back(&tag);
    }
    // All changed tags are parked before any is written. If A and B swap the keys x and y, writing
    // y to A straight away would collide with B's row. For a new tag the UPDATE matches no row and
    // does nothing.
    CachedStatement parkTag(db, "UPDATE user_tags SET name_key = ? WHERE id = ?");
    for (const UserTag* tag : changedTags) {
        // U+0000 and the id: no name key can hold a control character. Bound
        // with its length, so the NUL is kept.
        const std::string id = tag->id.string();
        const std::string parked = std::string(1, '\0') + id;
        Statement& statement = parkTag.next();
        statement.bind(1, std::string_view(parked)).bind(2, id);
        statement.step();
    }
    CachedStatement upsertTag(db,
                              "INSERT INTO user_tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?) "
                              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, name_key = excluded.name_key, "
                              "created_at = excluded.created_at, updated_at = excluded.updated_at");
    for (const UserTag* tag : changedTags) {
        Statement& statement = upsertTag.next();
        statement.bind(1, tag->id.string())
            .bind(2, tag->name.display())
            .bind(3, tag->name.key())
            .bind(4, tag->createdAt)
            .bind(5, tag->updatedAt);
        statement.step();
    }

    const auto storedSources = byID(current.sources);
    CachedStatement upsertSource(db,
                                 "INSERT INTO user_tag_sources (id, payload) VALUES (?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET payload = excluded.payload");
    detail::ColumnProjection project(db);
    for (const UserTagSource& source : target.sources) {
        const auto stored = storedSources.find(source.id);
        // Skipping an equal source matters beyond the saved write: project.source clears the
        // duration and check result, which an unchanged source keeps this way.
        if (stored != storedSources.end() && *stored->second == source) continue;
        const std::string payload = encodedJson(encodeUserTagSource(source));
        Statement& statement = upsertSource.next();
        statement.bind(1, source.id.string());
        bindJsonBlob(statement, 2, payload);
        statement.step();
        project.source(source);
    }

    const std::unordered_set<UserTagAssignment> storedAssignments(current.assignments.begin(), current.assignments.end());
    // A plain INSERT with no conflict clause: it counts on the delete pass having removed a stored
    // row with the same tag, source and extent key.
    CachedStatement insertAssignment(db,
                                     "INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent, assigned_at) "
                                     "VALUES (?, ?, ?, ?, ?)");
    for (const UserTagAssignment& assignment : target.assignments) {
        if (storedAssignments.contains(assignment)) continue;
        const std::string extent = encodedJson(encodeUserTagExtent(assignment.target.extent));
        Statement& statement = insertAssignment.next();
        statement.bind(1, assignment.tagID.string())
            .bind(2, assignment.target.sourceID.string())
            .bind(3, assignment.target.extent.storageKey());
        bindJsonBlob(statement, 4, extent);
        statement.bind(5, assignment.assignedAt);
        statement.step();
        project.assignment(assignment);
    }

    if (redirectsDiffer) {
        CachedStatement insertRedirect(db, "INSERT INTO user_tag_redirects (retired_tag_id, tag_id) VALUES (?, ?)");
        for (const auto& [retired, surviving] : target.redirects) {
            Statement& statement = insertRedirect.next();
            statement.bind(1, retired.string()).bind(2, surviving.string());
            statement.step();
        }
    }

    // No columns are named, so the table must have exactly two, the name key first and the tag id
    // second.
    CachedStatement insertAlias(db, "INSERT INTO user_tag_aliases VALUES (?, ?)");
    for (const auto& [key, tagID] : target.aliases) {
        if (hasAlias(current.aliases, key, tagID)) continue;
        Statement& statement = insertAlias.next();
        statement.bind(1, key).bind(2, tagID.string());
        statement.step();
    }
}

}  // namespace tovrin

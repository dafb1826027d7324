// The tag lists' summaries. One grouped statement over every tag, its
// assignments and their sources, with three COUNT(DISTINCT) aggregates, cost
// ten times a grouped read of the assignments: each assignment looked its
// source up through the primary key and every distinct value went into a
// temporary tree. The counts are the same taken another way. Every tag's
// assignments are read through the (tag_id, source_id, ...) index, their
// ranges and latest date summed up by SQLite, their distinct sources in
// order; the sources' folders and states are read once into a table. A
// folder's summaries start from the folder's files instead, so they cost what
// its assignments cost.

#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrin {
namespace {

// The summary of one folder's tags: the grouped statement that once served
// every summary, its joins made inner (the folder's condition drops every row
// a LEFT JOIN adds) and fixed to start from the sources.
constexpr const char* kFolderSummaries =
    "SELECT t.id, t.name, COUNT(DISTINCT a.source_id) AS files,\n"
    "COALESCE(SUM(a.target_kind = 'range'), 0) AS ranges,\n"
    "COUNT(DISTINCT COALESCE(s.verified_directory, s.directory_path)) AS folders,\n"
    "COUNT(DISTINCT CASE WHEN s.status IN ('missing', 'changed', 'offline') THEN s.id END) AS unavailable,\n"
    "MAX(a.assigned_at) AS last_used\n"
    "FROM user_tag_sources s CROSS JOIN user_tag_assignments a ON a.source_id = s.id\n"
    "CROSS JOIN user_tags t ON t.id = a.tag_id\n"
    "WHERE COALESCE(s.verified_directory, s.directory_path) = ? GROUP BY t.id ORDER BY t.name_key";

constexpr const char* kSources =
    "SELECT id, COALESCE(verified_directory, directory_path), status IN ('missing', 'changed', 'offline')\n"
    "FROM user_tag_sources";
constexpr const char* kTagDates =
    "SELECT COALESCE(SUM(target_kind = 'range'), 0) AS ranges, MAX(assigned_at) AS last_used\n"
    "FROM user_tag_assignments WHERE tag_id = ?";
constexpr const char* kTagSources = "SELECT DISTINCT source_id FROM user_tag_assignments WHERE tag_id = ?";

// A value of a TEXT column as a key that is equal exactly when SQL finds the
// values equal and sorts as SQL sorts them: a byte for text ('1') or blob
// ('2'), then the bytes. False for NULL, key left as it was. (TEXT affinity
// stores numbers as text.)
bool readKey(const Statement& row, int column, std::string& key) {
    const ColumnType type = row.columnType(column);
    if (type == ColumnType::null) return false;
    key.assign(1, type == ColumnType::blob ? '2' : '1');
    if (type == ColumnType::blob) {
        const std::vector<std::uint8_t> bytes = row.columnBlob(column);
        key.append(bytes.begin(), bytes.end());
    } else {
        key.append(row.columnTextView(column));
    }
    return true;
}

struct SourceFacts {
    std::int32_t folder = -1;  // its folder's index, -1 without one
    bool unavailable = false;
};

// The sources' facts by id key, sorted, the keys end to end in one buffer. A
// tag's sources come in id order, so each is looked for forward from the one
// before: a hash table's lookups missed the cache at every step.
class SourceTable {
public:
    void add(std::string_view key, SourceFacts facts) {
        m_entries.push_back({m_keys.size(), key.size(), facts});
        m_keys.append(key);
    }
    void sort() {
        std::sort(m_entries.begin(), m_entries.end(),
                  [&](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); });
    }
    // The facts of the source with the key, nothing without one. at is where
    // the search starts and is left where the next one should.
    const SourceFacts* find(std::string_view key, std::size_t& at) const {
        const auto before = [&](const Entry& entry, std::string_view k) { return keyOf(entry) < k; };
        auto first = m_entries.begin(), last = m_entries.end();
        if (at < m_entries.size() && !(key < keyOf(m_entries[at]))) {
            // Galloping forward: the key is at or after at.
            first += std::ptrdiff_t(at);
            std::size_t step = 1;
            while (std::size_t(last - first) > step && before(first[std::ptrdiff_t(step)], key)) step *= 2;
            if (std::size_t(last - first) > step) last = first + std::ptrdiff_t(step) + 1;
        } else if (at < m_entries.size()) {
            last = m_entries.begin() + std::ptrdiff_t(at);
        }
        const auto found = std::lower_bound(first, last, key, before);
        at = std::size_t(found - m_entries.begin());
        if (found == m_entries.end() || keyOf(*found) != key) return nullptr;
        return &found->facts;
    }

private:
    struct Entry {
        std::size_t offset;
        std::size_t size;
        SourceFacts facts;
    };
    std::string_view keyOf(const Entry& entry) const { return std::string_view(m_keys).substr(entry.offset, entry.size); }
    std::string m_keys;
    std::vector<Entry> m_entries;
};

UserTagSummary decodeTag(const Statement& row, const detail::UserTagRowColumns& columns) {
    UserTagSummary summary;
    summary.id = detail::rowUuid(row, columns, "id");
    auto name = detail::rowText(row, columns, "name");
    if (!name) throw UserTagRowDecodingError("user_tags.name is NULL");
    summary.name = std::move(*name);
    return summary;
}

std::vector<UserTagSummary> folderSummaries(Connection& db, const std::string& folder) {
    std::vector<UserTagSummary> rows;
    Statement select = db.prepare(kFolderSummaries);
    select.bind(1, folder);
    const detail::UserTagRowColumns columns(select, "user_tags");
    while (select.step()) {
        UserTagSummary summary = decodeTag(select, columns);
        summary.files = detail::rowInteger(select, columns, "files").value_or(0);
        summary.ranges = detail::rowInteger(select, columns, "ranges").value_or(0);
        summary.folders = detail::rowInteger(select, columns, "folders").value_or(0);
        summary.unavailable = detail::rowInteger(select, columns, "unavailable").value_or(0);
        summary.lastUsed = detail::rowReal(select, columns, "last_used");
        rows.push_back(std::move(summary));
    }
    return rows;
}

std::vector<UserTagSummary> everySummary(Connection& db) {
    SourceTable sources;
    std::unordered_map<std::string, std::int32_t> folderIndexes;
    std::string key, folderKey;
    Statement selectSources = db.prepare(kSources);
    while (selectSources.step()) {
        if (!readKey(selectSources, 0, key)) continue;  // joins no assignment
        SourceFacts facts;
        if (readKey(selectSources, 1, folderKey))
            facts.folder = folderIndexes.try_emplace(folderKey, std::int32_t(folderIndexes.size())).first->second;
        facts.unavailable = selectSources.columnInt64(2) != 0;
        sources.add(key, facts);
    }
    selectSources.finalize();
    sources.sort();

    // A folder counts for a tag when the tag first reaches it: the folder
    // then holds the tag's stamp.
    std::vector<std::uint32_t> folderStamps(folderIndexes.size(), 0);
    std::uint32_t stamp = 0;

    std::vector<UserTagSummary> rows;
    Statement dates = db.prepare(kTagDates);
    Statement tagSources = db.prepare(kTagSources);
    Statement tags = db.prepare("SELECT id, name FROM user_tags ORDER BY name_key");
    const detail::UserTagRowColumns columns(tags, "user_tags");
    std::optional<detail::UserTagRowColumns> dateColumns;
    std::string sourceKey;
    while (tags.step()) {
        UserTagSummary summary = decodeTag(tags, columns);  // so the id is text
        const std::string_view id = tags.columnTextView(0);
        dates.reset();
        dates.bind(1, id);
        dates.step();  // an aggregate: always one row
        if (!dateColumns) dateColumns.emplace(dates, "user_tags");
        summary.ranges = detail::rowInteger(dates, *dateColumns, "ranges").value_or(0);
        summary.lastUsed = detail::rowReal(dates, *dateColumns, "last_used");

        ++stamp;
        tagSources.reset();
        tagSources.bind(1, id);
        std::size_t at = 0;
        while (tagSources.step()) {
            if (!readKey(tagSources, 0, sourceKey)) continue;  // COUNT(DISTINCT) leaves NULL out
            ++summary.files;
            const SourceFacts* found = sources.find(sourceKey, at);
            if (!found) continue;  // its source row is gone
            const SourceFacts& facts = *found;
            if (facts.unavailable) ++summary.unavailable;
            if (facts.folder >= 0 && folderStamps[std::size_t(facts.folder)] != stamp) {
                folderStamps[std::size_t(facts.folder)] = stamp;
                ++summary.folders;
            }
        }
        rows.push_back(std::move(summary));
    }
    return rows;
}

}  // namespace

std::vector<UserTagSummary> UserTagStore::summaries(const std::optional<std::string>& folder) const {
    std::vector<UserTagSummary> rows;
    read([&](Connection& db) { rows = folder ? folderSummaries(db, *folder) : everySummary(db); });
    return rows;
}

}  // namespace tovrin

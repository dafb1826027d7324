#pragma once
// A tag database in a scratch folder whose files sit on an injected volume
// (scratch folders have no UUID), with rows written the way the edits write
// them: the JSON value, then its projected columns.

#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tovrin::test {

namespace fs = std::filesystem;

class TagStoreTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    std::string m_root = fs::canonical(m_dir.path()).string();
    fs::path m_database = m_dir / "user-tags.sqlite";
    std::shared_ptr<InjectedVolumeFacts> m_volumes = volumeAt(m_dir.path(), true);
    std::shared_ptr<DatabasePool> m_writer;
    std::shared_ptr<UserTagStore> m_store;
    double m_now = 700'000'000;  // what the store's clock reads

    void SetUp() override { reopen(); }

    void reopen(std::shared_ptr<const VolumeFactsProvider> volumes = nullptr) {
        m_store.reset();
        m_writer = UserTagStore::openWriter(m_database);
        m_store = std::make_shared<UserTagStore>(m_writer, volumes ? volumes : m_volumes, [this] { return m_now; });
    }

    // Closes the store and deletes its file.
    void removeDatabase() {
        m_store.reset();
        m_writer.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(m_database.string() + suffix);
    }

    // A file of the given bytes under the scratch folder (folders made as needed).
    std::string file(const std::string& relative, const std::string& bytes = "12345") const {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return fs::canonical(path).string();
    }
    std::string folder(const std::string& relative) const {
        fs::create_directories(m_dir / relative);
        return fs::canonical(m_dir / relative).string();
    }

    // The range assignments of the tag on the source, ascending.
    std::vector<MomentInterval> momentsOf(const Uuid& tag, const Uuid& source) {
        std::vector<MomentInterval> out;
        for (const UserTagAssignment& a : m_store->archive().assignments)
            if (a.tagID == tag && a.target.sourceID == source && a.target.extent.interval())
                out.push_back(*a.target.extent.interval());
        std::sort(out.begin(), out.end());
        return out;
    }

    UserTagSource observe(const std::string& path, bool bookmark = true) const {
        return UserTagSource::observe(path, Uuid::random(), bookmark, *m_volumes);
    }

    static void insertTag(Connection& db, const UserTag& tag) {
        Statement insert = db.prepare(
            "INSERT INTO user_tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, tag.id.string()).bind(2, tag.name.display()).bind(3, tag.name.key());
        insert.bind(4, tag.createdAt).bind(5, tag.updatedAt);
        insert.step();
    }
    static void insertSource(Connection& db, const UserTagSource& source) {
        Statement insert = db.prepare("INSERT INTO user_tag_sources (id, payload) VALUES (?, ?)");
        const std::string payload = json::encodeCompact(encodeUserTagSource(source));
        insert.bind(1, source.id.string()).bindBlob(2, payload.data(), payload.size());
        insert.step();
        UserTagStore::projectSourceColumns(db, source);
    }
    static void insertAssignment(Connection& db, const UserTagAssignment& assignment, bool project = true) {
        Statement insert = db.prepare(
            "INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent, assigned_at) VALUES (?, ?, ?, ?, ?)");
        const std::string extent = json::encodeCompact(encodeUserTagExtent(assignment.target.extent));
        insert.bind(1, assignment.tagID.string()).bind(2, assignment.target.sourceID.string());
        insert.bind(3, assignment.target.extent.storageKey()).bindBlob(4, extent.data(), extent.size());
        insert.bind(5, assignment.assignedAt);
        insert.step();
        if (project) UserTagStore::projectAssignmentColumns(db, assignment);
    }

    UserTag tag(const std::string& name, double at = 700'000'000) {
        UserTag made{Uuid::random(), UserTagName::make(name), at, at};
        m_store->write([&](Connection& db) { insertTag(db, made); });
        return made;
    }
    // A tag stored while a derived fixture's members are made, before SetUp:
    // the store opens early for it.
    UserTag seeded(const std::string& name) {
        if (!m_store) reopen();
        return tag(name);
    }
    // Stores the source with one assignment of each tag (the whole file, or the range).
    UserTagSource tagged(const UserTagSource& source, const std::vector<UserTag>& tags,
                         const std::optional<MomentInterval>& range = std::nullopt, double at = 700'000'100) {
        m_store->write([&](Connection& db) {
            insertSource(db, source);
            for (const auto& t : tags) {
                const UserTagExtent extent = range ? UserTagExtent::range(*range) : UserTagExtent::wholeFile();
                insertAssignment(db, {t.id, {source.id, extent}, at});
            }
        });
        return source;
    }

    UserTagArchive load(const std::optional<std::set<Uuid>>& sources = std::nullopt,
                        const std::optional<std::set<Uuid>>& tags = std::nullopt) const {
        UserTagArchive archive;
        m_store->read([&](Connection& db) {
            archive = UserTagStore::loadArchive(db, UserTagRowLayout::current, sources, tags, true);
        });
        return archive;
    }

    // Runs one statement on the store's connection.
    void sql(const std::string& text) const {
        m_store->write([&](Connection& db) { db.execute(text); });
    }
    // One text (or NULL as "NULL") of a query on the store's connection.
    std::string value(const std::string& query) const {
        std::string out;
        m_store->read([&](Connection& db) {
            Statement select = db.prepare(query);
            if (!select.step()) out = "<no row>";
            else out = select.isNull(0) ? "NULL" : select.columnText(0);
        });
        return out;
    }
    // The host-parameter limit of the store's connection from now on.
    void limitParameters(int count) const {
        m_store->write([&](Connection& db) { sqlite3_limit(db.nativeHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, count); });
    }
};

// Whether the archive holds a tag shown with this name.
inline bool hasTag(const UserTagArchive& archive, const std::string& name) {
    return std::any_of(archive.tags.begin(), archive.tags.end(),
                       [&](const UserTag& t) { return t.name.display() == name; });
}

inline std::set<Uuid> idsOf(const std::vector<UserTagSource>& sources) {
    std::set<Uuid> ids;
    for (const auto& s : sources) ids.insert(s.id);
    return ids;
}

}  // namespace tovrin::test

namespace tovrin {
namespace fs = std::filesystem;
}  // namespace tovrin

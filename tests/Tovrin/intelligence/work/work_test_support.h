/*
 * Seeds rows by raw SQL but plans, queues and starts work through the real work store, so an item
 * reaches its state by the library's own transitions. The fixture opens one library store and
 * builds the work store on it, and the helpers share the two. A test adds an asset with its
 * revision first, then queues or runs work for it, and reads the result back as strings it can
 * compare whole.
 */
#pragma once
// A library file in a fresh temporary folder, seeded with assets, revisions,
// folders and locations through plain SQL.

#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/library/library.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin::test {

inline SystemTime at(const char* text) { return *parseDatetimeText(text); }

class WorkStoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the six X characters in place, so this has to be a writable array;
        // folder then takes the finished name.
        char pattern[] = "/tmp/tovrin-work-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        store.emplace(LibraryStore::open(folder / "library.sqlite"));
        work.emplace(*store);
    }
    void TearDown() override {
        // Reverse of SetUp: work was built on the store, so it goes first, and the store is closed
        // before its file is deleted.
        work.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }

    void sql(const std::string& text) const {
        store->write([&](Connection& db) { db.execute(text); });
    }
    std::string scalar(const std::string& query) const {
        std::string out;
        store->read([&](Connection& db) {
            Statement s = db.prepare(query);
            // No row leaves the string empty, while a null value is spelled out as NULL, so a test
            // can tell the two apart.
            if (s.step()) out = s.isNull(0) ? "NULL" : s.columnText(0);
        });
        return out;
    }
    // Every event as "kind source failure generation", oldest first.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        store->read([&](Connection& db) {
            // In SQL, joining with a null gives null, so a missing failure code becomes a dash to
            // keep the rest of the line.
            Statement s = db.prepare(
                "SELECT event_kind || ' ' || source || ' ' || COALESCE(failure_code, '-') || ' ' || generation"
                " FROM intelligence_events ORDER BY event_id");
            while (s.step()) out.push_back(s.columnText(0));
        });
        return out;
    }
    // The whole of both tables, to prove a refusal wrote nothing.
    std::string snapshot() const {
        // COALESCE matters here: one null column would turn the row's whole text to null, and
        // group_concat skips nulls. The event part is a count and the highest id, such as 2:2, so
        // an added event changes it. At least one state row must exist, or the joined result is
        // null whatever the events hold.
        return scalar("SELECT (SELECT group_concat(asset_id || capability_id || state || attempt_count || generation ||"
                      " COALESCE(queued_at, '') || COALESCE(failure_code, ''), ';') FROM intelligence_state) || '|' ||"
                      " (SELECT COUNT(*) || ':' || COALESCE(MAX(event_id), 0) FROM intelligence_events)");
    }
    // Calling this again for the same asset adds a further revision, since the asset insert is
    // ignored when the row exists. With current false the asset keeps the current revision it had.
    void addAsset(const std::string& asset, const std::string& revision, bool current = true) const {
        sql("INSERT OR IGNORE INTO assets (asset_id, first_observed_at, last_observed_at, created_at) VALUES ('" +
            asset + "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')");
        sql("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value) VALUES ('" +
            revision + "', '" + asset + "', '2026-01-01 00:00:00.000', 'size-mtime', X'01')");
        if (current) sql("UPDATE assets SET current_revision_id = '" + revision + "' WHERE asset_id = '" + asset + "'");
    }
    void addDirectory(const std::string& id, const std::string& path, const std::string& availability = "available") const {
        sql("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
            " schema_version) VALUES ('" + id + "', '" + path + "', '2026-01-01 00:00:00.000', '" + availability + "', 1)");
    }
    void enable(const std::string& directory, const std::string& capability, bool enabled = true) const {
        sql("INSERT INTO directory_capabilities (directory_id, capability_id, enabled, configuration_version,"
            " updated_at) VALUES ('" + directory + "', '" + capability + "', " + (enabled ? "1" : "0") +
            ", 1, '2026-01-01 00:00:00.000')");
    }
    void addLocation(const std::string& asset, const std::string& directory, const std::string& path,
                     const std::string& availability = "available") const {
        // The id joins asset and directory, so a in d1 becomes ad1, and a second location for the
        // same pair would repeat the id.
        sql("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES ('" + asset + directory + "', '" + asset + "', '" + directory + "', '" +
            path + "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '" + availability + "')");
    }

    // Revision ids are unique across assets: "r1" for "a", "b-r1" for "b".
    static std::string firstRevision(const std::string& asset) { return asset == "a" ? "r1" : asset + "-r1"; }

    // Plans and queues one item.
    LibraryIntelligenceWork queued(const std::string& asset, const std::string& capability, SystemTime when,
                                   LibraryIntelligencePriority priority = LibraryIntelligencePriority::nearline,
                                   std::string revision = {}) const {
        // An empty revision stands for the asset's first one, so addAsset must have been given
        // that id.
        if (revision.empty()) revision = firstRevision(asset);
        auto planned = work->planIntelligenceWork(asset, capability, "recipe-1", revision, priority,
                                                  LibraryIntelligenceWorkScale::small, when, "test");
        // Uses the generation the plan returned, because a transition naming another one is
        // refused as superseded.
        return work->transitionIntelligenceWork(asset, capability, planned.generation, "recipe-1", revision,
                                                LibraryIntelligenceState::planned, std::nullopt,
                                                LibraryIntelligenceState::queued, when, std::nullopt, std::nullopt,
                                                "test");
    }
    LibraryIntelligenceWork running(const std::string& asset, const std::string& capability, SystemTime when) const {
        return *work->startIntelligenceWork(queued(asset, capability, when), when, "test");
    }

    std::filesystem::path folder;
    std::optional<LibraryStore> store;
    std::optional<LibraryIntelligenceWorkStore> work;
};

// Only LibraryStoreError is caught; another kind of exception leaves the function and fails the
// test through the framework.
template <typename Body>
void expectStoreError(LibraryStoreError::Kind kind, Body body, const std::string& label = {}) {
    try {
        body();
        ADD_FAILURE() << label << ": no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), kind) << label << ": " << error.what();
    }
}

}  // namespace tovrin::test

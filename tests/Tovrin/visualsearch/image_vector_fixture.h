#pragma once
// A real "image-embeddings.sqlite" in a temporary folder, vectors made to
// order, rows seeded in one transaction, and a statement trace on the store's
// connection (sqlite3_trace_v2) that records what ran and can act on it.

#include "Tovrin/visualsearch/visualsearch.h"
#include "Tovrin/vec1/vec1.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tovrin::test {

// A unit vector at angle radians from the first axis, leaning toward a
// random direction drawn from seed among the other axes.
inline std::vector<float> vectorAtAngle(double angle, std::size_t dimension, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<double> lean(dimension, 0);
    double norm = 0;
    for (std::size_t i = 1; i < dimension; ++i) {
        lean[i] = normal(random);
        norm += lean[i] * lean[i];
    }
    std::vector<float> v(dimension);
    v[0] = static_cast<float>(std::cos(angle));
    for (std::size_t i = 1; i < dimension; ++i) v[i] = static_cast<float>(std::sin(angle) * lean[i] / std::sqrt(norm));
    return v;
}

inline std::vector<float> axis(std::size_t dimension, std::size_t index = 0) {
    std::vector<float> v(dimension, 0);
    v[index] = 1;
    return v;
}

inline ImageVectorSubject stillSubject(const std::string& asset, const std::string& scope = "dir-1",
                                       const std::string& revision = "rev-1") {
    return {asset, revision, scope, scope, asset + "#still-image-v1", VisualEmbeddingCandidateKind::stillImage, std::nullopt};
}

struct SeedRow {
    ImageVectorSubject subject;
    std::vector<float> vector;
};

// What ran on a connection: each statement's text as it started, and how
// many rows statements whose text starts with a prefix produced.
class StatementTrace {
public:
    StatementTrace(DatabasePool& pool) : m_pool(pool) {
        m_pool.write([&](Connection& c) {
            sqlite3_trace_v2(c.nativeHandle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, &callback, this);
        });
    }
    ~StatementTrace() {
        m_pool.write([](Connection& c) { sqlite3_trace_v2(c.nativeHandle(), 0, nullptr, nullptr); });
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    enum class Event { started = 1, row, finished };
    // Called for every event with the statement's text.
    std::function<void(Event, const std::string&)> onEvent;

    // Top-level statements started, in order (vec1's own statements on its shadow tables included).
    const std::vector<std::string>& started() const { return m_started; }
    std::size_t countStarted(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& s : m_started) n += s.rfind(prefix, 0) == 0;
        return n;
    }

private:
    static int callback(unsigned type, void* context, void* statement, void* x) {
        auto* self = static_cast<StatementTrace*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        std::string text = sql ? sql : "";
        Event event = Event::started;
        if (type == SQLITE_TRACE_STMT) {
            // Statements run by triggers and virtual tables come through as "-- ..." comments too.
            const char* expanded = static_cast<const char*>(x);
            if (expanded && std::string(expanded).rfind("--", 0) == 0) return 0;
            self->m_started.push_back(text);
        } else if (type == SQLITE_TRACE_ROW) {
            event = Event::row;
        } else {
            event = Event::finished;
        }
        if (self->onEvent) self->onEvent(event, text);
        return 0;
    }
    DatabasePool& m_pool;
    std::vector<std::string> m_started;
};

class ImageVectorStoreTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return m_folder.path() / ImageVectorRepository::kDatabaseFileName; }
    ImageVectorRepository& store() {
        if (!m_store) m_store = std::make_unique<ImageVectorRepository>(path());
        return *m_store;
    }
    void reopen() { m_store.reset(); }

    static EmbeddingSpaceIdentity space(std::int64_t dimension, const std::string& recipe = "recipe-a") {
        return EmbeddingSpaceIdentity::make(recipe, dimension);
    }
    static NormalizedEmbedding embedding(std::vector<float> values, const std::string& recipe = "recipe-a") {
        auto s = space(static_cast<std::int64_t>(values.size()), recipe);
        return NormalizedEmbedding::make(std::move(values), s, 0.001);
    }

    // Starts the store over for space and writes rows, in order, in one transaction.
    void seed(const EmbeddingSpaceIdentity& s, const std::vector<SeedRow>& rows) {
        store().writer()->write([&](Connection& c) {
            c.transaction([&] {
                ImageVectorRepository::replaceState(c, s);
                Statement subject = c.prepare(
                    "INSERT INTO image_vector_subjects(asset_id, revision_id, directory_id, scope_id, candidate_id, "
                    "candidate_kind, timestamp_seconds, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00.000')");
                Statement vector = c.prepare("INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (?, ?, ?, ?)");
                for (const auto& row : rows) {
                    const auto& s = row.subject;
                    subject.reset();
                    subject.bind(1, s.assetID).bind(2, s.revisionID).bind(3, s.directoryID).bind(4, s.scopeID);
                    subject.bind(5, s.candidateID).bind(6, rawValue(s.candidateKind)).bind(7, s.timestampSeconds);
                    subject.step();
                    vector.reset();
                    vector.bind(1, c.lastInsertRowId()).bind(2, Vec1VectorEncoding::encode(row.vector));
                    vector.bind(3, s.scopeID).bind(4, rawValue(s.candidateKind));
                    vector.step();
                }
            });
        });
    }

    void sql(const std::string& text) {
        store().writer()->write([&](Connection& c) { c.execute(text); });
    }
    // The first column of every row, joined by "|".
    std::string text(const std::string& query) {
        std::string out;
        store().writer()->read([&](Connection& c) {
            Statement s = c.prepare(query);
            bool first = true;
            while (s.step()) {
                if (!first) out += "|";
                out += s.isNull(0) ? "NULL" : s.columnText(0);
                first = false;
            }
        });
        return out;
    }
    std::int64_t count(const std::string& table) { return std::stoll(text("SELECT COUNT(*) FROM " + table)); }

    TempFolder m_folder;
    std::unique_ptr<ImageVectorRepository> m_store;
};

}  // namespace tovrin::test

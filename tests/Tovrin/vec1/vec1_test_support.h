#pragma once
// Shared fixture for the vec1 tests: a real SQLite connection (in memory or
// in a temp file) with the extension registered, and small SQL helpers.

#include "Tovrin/vec1/vec1.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace tovrin::vec1test {

inline std::string blobHex(const std::vector<float>& v) {
    std::string s = "X'";
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < v.size() * 4; i++) {
        s += hex[p[i] >> 4];
        s += hex[p[i] & 15];
    }
    return s + "'";
}

// A vector as an SQL blob literal.
inline std::string vec(std::initializer_list<float> v) { return blobHex(std::vector<float>(v)); }

// A 32-bit field as the eight hex digits of its big-endian bytes.
inline std::string be32(unsigned v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

struct SqlResult {
    int rc = SQLITE_OK;
    int extendedRc = SQLITE_OK;
    std::string error;
    std::vector<std::vector<std::string>> rows;  // NULL is "NULL"
};

class Vec1Db {
public:
    explicit Vec1Db(const std::string& path = ":memory:") {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        char buf[64];
        EXPECT_EQ(tovrin_vec1_initialize(m_db, buf, sizeof buf), SQLITE_OK);
    }
    ~Vec1Db() {
        if (m_db) {
            EXPECT_EQ(sqlite3_close(m_db), SQLITE_OK);
        }
    }
    Vec1Db(const Vec1Db&) = delete;
    Vec1Db& operator=(const Vec1Db&) = delete;

    sqlite3* db() const { return m_db; }

    // Runs every statement of sql; rows of all of them are collected.
    SqlResult run(const std::string& sql) const {
        SqlResult r;
        const char* tail = sql.c_str();
        while (tail && *tail) {
            sqlite3_stmt* st = nullptr;
            r.rc = sqlite3_prepare_v2(m_db, tail, -1, &st, &tail);
            if (r.rc != SQLITE_OK) break;
            if (!st) continue;
            int step;
            while ((step = sqlite3_step(st)) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(st); i++) {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    row.push_back(sqlite3_column_type(st, i) == SQLITE_NULL ? "NULL" : reinterpret_cast<const char*>(t));
                }
                r.rows.push_back(row);
            }
            r.rc = sqlite3_finalize(st);
            if (r.rc != SQLITE_OK) break;
        }
        if (r.rc != SQLITE_OK) {
            r.extendedRc = sqlite3_extended_errcode(m_db);
            r.error = sqlite3_errmsg(m_db);
        }
        return r;
    }

    // Runs sql that must succeed.
    std::vector<std::vector<std::string>> rows(const std::string& sql) const {
        SqlResult r = run(sql);
        EXPECT_EQ(r.rc, SQLITE_OK) << sql << ": " << r.error;
        return r.rows;
    }

    // The single value of a one-row, one-column query.
    std::string value(const std::string& sql) const {
        auto r = rows(sql);
        if (r.size() != 1 || r[0].size() != 1) {
            ADD_FAILURE() << sql << " returned " << r.size() << " rows";
            return {};
        }
        return r[0][0];
    }

    // The error message of sql, which must fail.
    std::string error(const std::string& sql) const {
        SqlResult r = run(sql);
        EXPECT_NE(r.rc, SQLITE_OK) << sql << " succeeded";
        return r.error;
    }

    // Rowids in result order, joined with ','.
    std::string ids(const std::string& sql) const {
        std::string s;
        for (const auto& row : rows(sql)) s += (s.empty() ? "" : ",") + row[0];
        return s;
    }

    // The plan string chosen for the vec1 table in sql (from EXPLAIN QUERY PLAN).
    std::string plan(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        std::string e = "EXPLAIN QUERY PLAN " + sql;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, e.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        std::string found = "<none>";
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            size_t at = detail.find("VIRTUAL TABLE INDEX ");
            if (at == std::string::npos || detail.find("json_each") != std::string::npos) continue;
            size_t colon = detail.find(':', at);
            found = colon == std::string::npos ? "" : detail.substr(colon + 1);
            break;
        }
        sqlite3_finalize(st);
        return found;
    }

private:
    sqlite3* m_db = nullptr;
};

// Seeded clustered vectors: nCluster centres in [-10, 10]^d, points around
// them with unit spread. Row i (rowid i + 1) is x[i * d ...].
struct Clustered {
    int n = 0;
    int d = 0;
    std::vector<float> x;
    const float* row(int i) const { return x.data() + static_cast<size_t>(i) * d; }
};

inline Clustered clustered(int n, int d, int nCluster, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> centre(-10, 10);
    std::normal_distribution<float> spread(0, 1);
    std::vector<float> c(static_cast<size_t>(nCluster) * d);
    for (float& v : c) v = centre(rng);
    Clustered out;
    out.n = n;
    out.d = d;
    out.x.resize(static_cast<size_t>(n) * d);
    for (int i = 0; i < n; i++) {
        const int k = static_cast<int>(rng() % static_cast<unsigned>(nCluster));
        for (int e = 0; e < d; e++) out.x[static_cast<size_t>(i) * d + e] = c[static_cast<size_t>(k) * d + e] + spread(rng);
    }
    return out;
}

// Inserts every row with rowid firstRowid + i and c = i % 5.
inline void insertRows(sqlite3* db, const std::string& table, const Clustered& data, long long firstRowid = 1) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "INSERT INTO " + table + "(rowid, v, c) VALUES (?, ?, ?)";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (int i = 0; i < data.n; i++) {
        sqlite3_bind_int64(st, 1, firstRowid + i);
        sqlite3_bind_blob(st, 2, data.row(i), data.d * 4, SQLITE_STATIC);
        sqlite3_bind_int(st, 3, i % 5);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// Rowids of a k-NN query with the vector bound as a blob and a JSON argument.
inline std::vector<long long> knn(sqlite3* db, const std::string& table, const float* q, int d, const std::string& json,
                                  std::vector<double>* distances = nullptr) {
    std::vector<long long> ids;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT rowid, distance FROM " + table + "(?, ?)";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_bind_blob(st, 1, q, d * 4, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, json.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(st, 0));
        if (distances) distances->push_back(sqlite3_column_double(st, 1));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return ids;
}

}  // namespace tovrin::vec1test

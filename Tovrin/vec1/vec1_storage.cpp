// Shadow tables and the lazily prepared statement cache. Every identifier is
// quoted with %Q (schema) and %q (table name inside '...').

#include "Tovrin/vec1/detail/vec1_int.h"

#include <cstdarg>

namespace tovrin::detail {

namespace {

// Creates and drops the backing tables and gives the rest of the module prepared statements for
// reading and writing them. This array is indexed by Vec1Stmt, so its order must match that enum;
// each entry takes the schema and then the table name, and the base insert also takes its extra
// placeholders. Statements are prepared on first use, stored in pTab->aStmt and shared by later
// callers, who reset but do not finalize them. Failures leave a message on the table through
// vec1SetError, except for running out of memory or unusable stored data, which are reported by
// code alone.
const char* const kStmtSql[VEC1_STMT_COUNT] = {
    /* INSERT_BASE */ "INSERT INTO %Q.'%q_base' VALUES(?, ?%s)",
    /* SCAN_BASE */ "SELECT * FROM %Q.'%q_base' ORDER BY 1",
    /* REPLACE_IDX */ "REPLACE INTO %Q.'%q_idx'(id, bucket, first, last, val)VALUES(?,?,?,?,?)",
    /* SCAN_IDX */ "SELECT val, bucket, rowid FROM %Q.'%q_idx'",
    /* REPLACE_CONFIG */ "REPLACE INTO %Q.'%q_config'(id, val) VALUES(?, ?)",
    /* BUMP_GENERATION */ "INSERT INTO %Q.'%q_config'(id, val) VALUES(?, 1) ON CONFLICT(id) DO UPDATE SET val=val+1",
    /* READ_CONFIG */ "SELECT id, val FROM %Q.'%q_config'",
    /* BASE_BY_ID */ "SELECT * FROM %Q.'%q_base' WHERE id=?",
    /* DELETE_BASE */ "DELETE FROM %Q.'%q_base' WHERE id=? RETURNING vector",
    /* FIND_IDX */ "SELECT id FROM %Q.'%q_idx' WHERE bucket=? AND ? BETWEEN first AND last",
    /* SHORT_IDX */ "SELECT id, first, last, val FROM %Q.'%q_idx' WHERE bucket=? AND length(val)<? LIMIT 1",
    /* SCAN_BUCKET */ "SELECT val, bucket, rowid FROM %Q.'%q_idx' WHERE bucket = ?",
    /* SET_VECTOR */ "UPDATE %Q.'%q_base' SET vector = ? WHERE id=?",
    /* MARK_FLAT */ "UPDATE %Q.'%q_base' SET vector = 0, id=id WHERE id BETWEEN ? AND ?",
    /* DELETE_IDX */ "DELETE FROM %Q.'%q_idx' WHERE id = ?",
    /* SET_BUCKET */ "UPDATE %Q.'%q_base' SET vector = ?, id=id WHERE id=?",
    /* READ_META */ "SELECT val FROM %Q.'%q_meta' WHERE id=?",
    /* REPLACE_META */ "REPLACE INTO %Q.'%q_meta' VALUES(?, ?)",
    // Without the list blob, so a filtered search reads only the lists it scores.
    /* SCAN_IDX_IDS */ "SELECT rowid FROM %Q.'%q_idx' ORDER BY rowid",
    /* SCAN_BUCKET_IDS */ "SELECT rowid FROM %Q.'%q_idx' WHERE bucket = ?",
    /* READ_IDX */ "SELECT val FROM %Q.'%q_idx' WHERE id = ?",
};

}  // namespace

// The new text is built before the old one is freed, so an argument may point into the current
// message. SQLite takes over and frees zErrMsg, which is why it must come from its own allocator.
void vec1SetError(Vec1Table* pTab, const char* zFmt, ...) {
    va_list ap;
    va_start(ap, zFmt);
    char* z = sqlite3_vmprintf(zFmt, ap);
    va_end(ap);
    sqlite3_free(pTab->base.zErrMsg);
    pTab->base.zErrMsg = z;
}

// sqlite3_errmsg describes the latest failed call on the connection, so this has to run before
// another database call replaces that state.
void vec1SetDbError(Vec1Table* pTab) { vec1SetError(pTab, "%s", sqlite3_errmsg(pTab->db)); }

// The returned statement belongs to the table. On an error *ppStmt is not written, and the cache
// slot stays null, so a later call tries again.
int vec1GetStmt(Vec1Table* pTab, Vec1Stmt eStmt, sqlite3_stmt** ppStmt) {
    if (pTab->aStmt[eStmt] == nullptr) {
        char* zSql = nullptr;
        if (eStmt == VEC1_STMT_INSERT_BASE) {
            char* zExtra = sqlite3_mprintf("%s", "");
            // Adds one placeholder per metadata column; two columns give ,?,? and so VALUES(?,
            // ?,?,?). The %z conversion frees the previous string, and a failed allocation ends
            // the loop and surfaces below as SQLITE_NOMEM.
            for (int i = 0; i < pTab->nMeta && zExtra; i++) zExtra = sqlite3_mprintf("%z,?", zExtra);
            if (zExtra) zSql = sqlite3_mprintf(kStmtSql[eStmt], pTab->zDb, pTab->zName, zExtra);
            sqlite3_free(zExtra);
        } else {
            zSql = sqlite3_mprintf(kStmtSql[eStmt], pTab->zDb, pTab->zName);
        }
        if (!zSql) return SQLITE_NOMEM;
        // The persistent flag tells SQLite that the statement will be kept and reused for a long
        // time.
        int rc = sqlite3_prepare_v3(pTab->db, zSql, -1, SQLITE_PREPARE_PERSISTENT, &pTab->aStmt[eStmt], nullptr);
        sqlite3_free(zSql);
        if (rc != SQLITE_OK) {
            vec1SetDbError(pTab);
            return rc;
        }
    }
    *ppStmt = pTab->aStmt[eStmt];
    return SQLITE_OK;
}

void vec1FinalizeStmts(Vec1Table* pTab) {
    for (auto& s : pTab->aStmt) {
        sqlite3_finalize(s);
        // Clearing the slot lets vec1GetStmt prepare the statement again instead of returning a
        // finalized one.
        s = nullptr;
    }
}

int vec1SqlExec(Vec1Table* pTab, const char* zFmt) {
    // The format repeats (schema, table) pairs; up to seven pairs.
    const char* a = pTab->zDb;
    const char* b = pTab->zName;
    // Surplus arguments are ignored by the formatter, so a text with fewer pairs works too; the
    // drop statement uses five. A text with more than seven would read past the arguments.
    char* zSql = sqlite3_mprintf(zFmt, a, b, a, b, a, b, a, b, a, b, a, b, a, b);
    if (!zSql) return SQLITE_NOMEM;
    char* zErr = nullptr;
    int rc = sqlite3_exec(pTab->db, zSql, nullptr, nullptr, &zErr);
    sqlite3_free(zSql);
    if (rc != SQLITE_OK) {
        vec1SetError(pTab, "%s", zErr ? zErr : sqlite3_errmsg(pTab->db));
    }
    sqlite3_free(zErr);
    return rc;
}

int vec1CreateShadowTables(Vec1Table* pTab) {
    char* zCols = sqlite3_mprintf("%s", "");
    // Two metadata columns give , c0, c1. They are declared without a type, so SQLite applies no
    // conversion and stores values as they were supplied.
    for (int i = 0; i < pTab->nMeta && zCols; i++) zCols = sqlite3_mprintf("%z, c%d", zCols, i);
    if (!zCols) return SQLITE_NOMEM;
    const char* a = pTab->zDb;
    const char* b = pTab->zName;
    // The %z in the base table's definition consumes zCols, so it must not be freed here again.
    // CREATE INDEX accepts the schema on the index name but not on the table name, which explains
    // the additional b in the argument list.
    char* zSql = sqlite3_mprintf(
        "CREATE TABLE %Q.'%q_config'(id INTEGER PRIMARY KEY, val ANY);"
        "CREATE TABLE %Q.'%q_base'(id INTEGER PRIMARY KEY, vector BLOB%z);"
        "CREATE TABLE %Q.'%q_idx'(id INTEGER PRIMARY KEY, bucket INTEGER, first INTEGER, last INTEGER, val BLOB);"
        "CREATE INDEX %Q.'%q_idx_idx' ON '%q_idx'(bucket, first, last);"
        "CREATE TABLE %Q.'%q_model'(id INTEGER PRIMARY KEY, val BLOB);"
        "CREATE TABLE %Q.'%q_meta'(id INTEGER PRIMARY KEY, val BLOB);",
        a, b, a, b, zCols, a, b, a, b, b, a, b, a, b);
    if (!zSql) return SQLITE_NOMEM;
    char* zErr = nullptr;
    int rc = sqlite3_exec(pTab->db, zSql, nullptr, nullptr, &zErr);
    sqlite3_free(zSql);
    if (rc != SQLITE_OK) vec1SetError(pTab, "%s", zErr ? zErr : sqlite3_errmsg(pTab->db));
    sqlite3_free(zErr);
    // Written last because the cached statement behind it cannot be prepared until the config
    // table exists.
    if (rc == SQLITE_OK) rc = vec1WriteConfigI64(pTab, VEC1_CONFIG_VERSION, VEC1_FORMAT_VERSION);
    return rc;
}

int vec1DropShadowTables(Vec1Table* pTab) {
    return vec1SqlExec(pTab,
                       "DROP TABLE IF EXISTS %Q.'%q_config';DROP TABLE IF EXISTS %Q.'%q_base';"
                       "DROP TABLE IF EXISTS %Q.'%q_idx';DROP TABLE IF EXISTS %Q.'%q_model';"
                       "DROP TABLE IF EXISTS %Q.'%q_meta';");
}

int vec1WriteConfigI64(Vec1Table* pTab, int id, i64 value) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_REPLACE_CONFIG, &p);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int(p, 1, id);
    sqlite3_bind_int64(p, 2, value);
    // The step result can be dropped because sqlite3_reset returns the error of that step. The
    // reset also makes the cached statement ready for its next caller.
    sqlite3_step(p);
    rc = sqlite3_reset(p);
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

// The first call inserts the value 1 and later calls raise it by one inside SQLite, so no separate
// read is needed beforehand.
int vec1BumpGeneration(Vec1Table* pTab) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_BUMP_GENERATION, &p);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int(p, 1, VEC1_CONFIG_GENERATION);
    sqlite3_step(p);
    rc = sqlite3_reset(p);
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

// The model lives in a single row with id 1, so storing replaces the previous one. The statement
// is prepared for this call alone and is not cached.
int vec1StoreModel(Vec1Table* pTab, const u8* blob, int n) {
    char* zSql = sqlite3_mprintf("REPLACE INTO %Q.'%q_model' VALUES(1, ?)", pTab->zDb, pTab->zName);
    if (!zSql) return SQLITE_NOMEM;
    sqlite3_stmt* p = nullptr;
    int rc = sqlite3_prepare_v2(pTab->db, zSql, -1, &p, nullptr);
    sqlite3_free(zSql);
    if (rc == SQLITE_OK) {
        sqlite3_bind_blob(p, 1, blob, n, SQLITE_TRANSIENT);
        sqlite3_step(p);
        rc = sqlite3_finalize(p);
    }
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

// Replaces the contents of buf with one metadata blob. A missing row is treated as corruption, not
// as empty data, so callers should ask just for entries that must exist.
int vec1ReadMeta(Vec1Table* pTab, Vec1Buffer* buf, i64 iIdx, int iCol) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_READ_META, &p);
    if (rc != SQLITE_OK) return rc;
    // Index row and column share one key: row 3 with column 5 is 3 * 256 + 5 = 773. Column numbers
    // must stay below 256, or they would run into the next row's keys.
    sqlite3_bind_int64(p, 1, iIdx * 256 + iCol);
    buf->n = 0;
    if (sqlite3_step(p) == SQLITE_ROW) {
        int n = sqlite3_column_bytes(p, 0);
        const void* a = sqlite3_column_blob(p, 0);
        if (n < 8 || !a) {
            rc = SQLITE_CORRUPT_VTAB;
        } else {
            // Copied before the reset below, after which SQLite's pointer to the column data is no
            // longer valid.
            rc = vec1BufferAppend(buf, a, n);
        }
        sqlite3_reset(p);
        return rc;
    }
    // No row came back, and the reset tells whether the step failed or the row is absent.
    rc = sqlite3_reset(p);
    if (rc != SQLITE_OK) {
        vec1SetDbError(pTab);
        return rc;
    }
    return SQLITE_CORRUPT_VTAB;
}

}  // namespace tovrin::detail

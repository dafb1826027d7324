// The vec1cat catalogue of connected vec1 tables and the integrity check of
// a table's bucket lists against its rows.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tovrin::detail {

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------

char* vec1ModelText(Vec1Table* pTab) {
    // Index kind follows from two things: without the index flag it is "none"; with it, having
    // either codes or buckets makes it "ivfpq", and having neither makes it "flat". The result is
    // heap text that the caller must release with sqlite3_free, or null when memory runs out.
    const Vec1ModelHdr& h = pTab->mod.hdr;
    const char* zIndex = !(h.flags & VEC1_MODEL_INDEX) ? "none" : (h.codesize || h.nBucket) ? "ivfpq" : "flat";
    const char* zDist = h.distance == VEC1_DISTANCE_L2 ? "l2" : "cos";
    char* z = sqlite3_mprintf("{\"index\": \"%w\", \"distance\": \"%w\"", zIndex, zDist);
    if (!z) return nullptr;
    if ((h.flags & VEC1_MODEL_INDEX) && (h.codesize || h.nBucket)) {
        // The %z conversion frees its argument once it has been copied, so z passes into the new
        // string and must not be used or freed afterwards.
        return sqlite3_mprintf("%z, \"codesize\": %d, \"nbucket\": %d, \"opq\": %s}", z, static_cast<int>(h.codesize),
                               static_cast<int>(h.nBucket), (h.flags & VEC1_MODEL_ROTATION) ? "true" : "false");
    }
    return sqlite3_mprintf("%z}", z);
}

// Builds one JSON object with a member for each profile counter. The text is reallocated on each
// pass, and a failed allocation ends the loop and yields null. The caller owns the result and
// frees it with sqlite3_free.
char* vec1ProfileText(Vec1Table* pTab) {
    // The empty start string is allocated rather than a literal because the first %z in the loop
    // hands it to sqlite3_free.
    char* z = sqlite3_mprintf("%s", "");
    for (int i = 0; i < VEC1_PROF_COUNT && z; i++) {
        z = sqlite3_mprintf("%z%s\n  \"%s\": {\"cnt\": %lld, \"cycle\": %lld}", z, i ? "," : "", vec1ProfNames[i],
                            pTab->aProf[i].nCnt, pTab->aProf[i].nCycle);
    }
    return z ? sqlite3_mprintf("{%z\n}", z) : nullptr;
}

// ---------------------------------------------------------------------------
// vec1cat
// ---------------------------------------------------------------------------

namespace {

// One connected catalogue. The base member must stay first, because SQLite passes around a pointer
// to it and the methods below cast that pointer back to CatTable.
struct CatTable {
    sqlite3_vtab base;
    Vec1Shared* pShared;
};

// A scan is held as a 1-based position in the shared table list rather than as a pointer to an
// entry. The base member must stay first here too, for the casts.
struct CatCursor {
    sqlite3_vtab_cursor base;
    i64 iPos;
};

int catConnect(sqlite3* db, void* pAux, int, const char* const*, sqlite3_vtab** ppVtab, char**) {
    // The column order declared here is what catColumn switches on: 0 is database, 1 name, 2 model
    // and 3 qprofile. Change both together.
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE vec1cat(database, name, model, qprofile)");
    if (rc != SQLITE_OK) return rc;
    auto* p = static_cast<CatTable*>(sqlite3_malloc64(sizeof(CatTable)));
    if (!p) return SQLITE_NOMEM;
    // Zeroing also clears zErrMsg in the base, which catFilter later passes to sqlite3_free before
    // setting a new message.
    std::memset(p, 0, sizeof(CatTable));
    p->pShared = static_cast<Vec1Shared*>(pAux);
    *ppVtab = &p->base;
    return SQLITE_OK;
}

int catBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // No constraint is claimed, so catFilter gets no arguments and SQLite applies any WHERE clause
    // itself to the full list. The cost and row count are fixed estimates, not measurements.
    info->estimatedCost = 10.0;
    info->estimatedRows = 10;
    return SQLITE_OK;
}

int catDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int catOpen(sqlite3_vtab*, sqlite3_vtab_cursor** ppCsr) {
    auto* p = static_cast<CatCursor*>(sqlite3_malloc64(sizeof(CatCursor)));
    if (!p) return SQLITE_NOMEM;
    std::memset(p, 0, sizeof(CatCursor));
    *ppCsr = &p->base;
    return SQLITE_OK;
}

int catClose(sqlite3_vtab_cursor* cur) {
    sqlite3_free(cur);
    return SQLITE_OK;
}

// Runs a statement to its end, discarding rows.
int runAll(sqlite3* db, const char* zSql) {
    sqlite3_stmt* p = nullptr;
    int rc = sqlite3_prepare_v2(db, zSql, -1, &p, nullptr);
    if (rc != SQLITE_OK) return rc;
    // The loop ends on both completion and error. It need not tell them apart, since
    // sqlite3_finalize returns the error of the last step.
    while (sqlite3_step(p) == SQLITE_ROW) {
    }
    return sqlite3_finalize(p);
}

// Starts a scan by making SQLite connect the vec1 tables of each attached database, so that they
// are in the shared list before rows are read from it. The queries are run for that side effect
// and their rows are thrown away.
int catFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
    auto* pCsr = reinterpret_cast<CatCursor*>(cur);
    auto* pTab = reinterpret_cast<CatTable*>(cur->pVtab);
    sqlite3* db = pTab->pShared->db;
    // The schema names are copied out and the listing statement is finalised before the per-schema
    // queries run, so no string is used after its statement has moved on.
    std::vector<std::string> names;
    sqlite3_stmt* p = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_database_list", -1, &p, nullptr);
    if (rc == SQLITE_OK) {
        while (sqlite3_step(p) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(p, 0)));
        rc = sqlite3_finalize(p);
    }
    for (const std::string& name : names) {
        if (rc != SQLITE_OK) break;
        char* zSql = sqlite3_mprintf(
            "WITH tables(name) AS (  SELECT name FROM %Q.sqlite_schema   WHERE sql LIKE "
            "'CREATE%%VIRTUAL%%USING%%vec1%%')SELECT * FROM tables CROSS JOIN pragma_table_info(tables.name, %Q)",
            name.c_str(), name.c_str());
        if (!zSql) {
            rc = SQLITE_NOMEM;
            break;
        }
        rc = runAll(db, zSql);
        sqlite3_free(zSql);
    }
    // Position 1 is the head of the list. With an empty list catEof is true at once and the scan
    // gives no rows.
    pCsr->iPos = 1;
    if (rc != SQLITE_OK) {
        // SQLite frees zErrMsg with sqlite3_free, so the message must come from sqlite3_mprintf,
        // and an earlier one has to be released before it is overwritten.
        sqlite3_free(pTab->base.zErrMsg);
        pTab->base.zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    }
    return rc;
}

// Finds the current row by walking from the head of the list: position 3 takes two steps. Null
// means the position is past the end. Nothing in the list is remembered between calls, so an entry
// that goes away cannot leave a stale pointer in the cursor, though later entries then move up by
// one.
Vec1Table* catRow(CatCursor* pCsr) {
    auto* pTab = reinterpret_cast<CatTable*>(pCsr->base.pVtab);
    Vec1Table* p = pTab->pShared->pFirst;
    for (i64 i = 1; p && i < pCsr->iPos; i++) p = p->pNext;
    return p;
}

int catNext(sqlite3_vtab_cursor* cur) {
    reinterpret_cast<CatCursor*>(cur)->iPos++;
    return SQLITE_OK;
}

int catEof(sqlite3_vtab_cursor* cur) { return catRow(reinterpret_cast<CatCursor*>(cur)) == nullptr; }

int catColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int iCol) {
    Vec1Table* p = catRow(reinterpret_cast<CatCursor*>(cur));
    // With no result set, SQLite reports the column as NULL.
    if (!p) return SQLITE_OK;
    switch (iCol) {
    case 0:
        // SQLITE_TRANSIENT makes SQLite copy the name, which belongs to the table object and may
        // not live as long as the result.
        sqlite3_result_text(ctx, p->zDb, -1, SQLITE_TRANSIENT);
        break;
    case 1:
        sqlite3_result_text(ctx, p->zName, -1, SQLITE_TRANSIENT);
        break;
    case 2: {
        // The configuration is read again first, so the description reflects the model now stored
        // rather than the one cached at an earlier use.
        int rc = vec1LoadConfig(p);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return rc;
        }
        char* z = vec1ModelText(p);
        if (!z) return SQLITE_NOMEM;
        // Passing sqlite3_free as the destructor gives the string to SQLite, so it must not be
        // freed here.
        sqlite3_result_text(ctx, z, -1, sqlite3_free);
        break;
    }
    default: {
        char* z = vec1ProfileText(p);
        if (!z) return SQLITE_NOMEM;
        sqlite3_result_text(ctx, z, -1, sqlite3_free);
        break;
    }
    }
    return SQLITE_OK;
}

// The rowid is just the list position. It changes when tables join or leave the list, so it should
// not be kept from one query to the next.
int catRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* pRowid) {
    *pRowid = reinterpret_cast<CatCursor*>(cur)->iPos;
    return SQLITE_OK;
}

}  // namespace

// With xCreate null the module cannot be named in CREATE VIRTUAL TABLE and is queried directly
// under its registered name. A null xUpdate makes it read-only.
const sqlite3_module vec1catModule = {
    /* iVersion */ 0,
    /* xCreate */ nullptr,
    /* xConnect */ catConnect,
    /* xBestIndex */ catBestIndex,
    /* xDisconnect */ catDisconnect,
    /* xDestroy */ nullptr,
    /* xOpen */ catOpen,
    /* xClose */ catClose,
    /* xFilter */ catFilter,
    /* xNext */ catNext,
    /* xEof */ catEof,
    /* xColumn */ catColumn,
    /* xRowid */ catRowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

// ---------------------------------------------------------------------------
// Integrity check
// ---------------------------------------------------------------------------

namespace {

// True when the stored metadata value equals the T_base value.
bool metaMatches(const Vec1MetaValue& s, sqlite3_value* b) {
    // The type of the T_base value picks the rule. An integer there also matches a stored real of
    // equal value, so 3 matches 3.0, but a real in T_base does not match a stored integer.
    switch (sqlite3_value_type(b)) {
    case SQLITE_INTEGER: {
        const i64 x = sqlite3_value_int64(b);
        if (s.eType == SQLITE_INTEGER) return s.iVal == x;
        // Where long double is wider than double, this keeps large integers apart: 2^53 + 1 would
        // round to 2^53 in a double and match the wrong real.
        return s.eType == SQLITE_FLOAT && static_cast<long double>(s.rVal) == static_cast<long double>(x);
    }
    case SQLITE_FLOAT:
        return s.eType == SQLITE_FLOAT && s.rVal == sqlite3_value_double(b);
    case SQLITE_NULL:
        return s.eType == SQLITE_NULL;
    case SQLITE_TEXT: {
        const int n = sqlite3_value_bytes(b);
        // Lengths are compared first, so memcmp stays inside both values. The n == 0 test keeps it
        // from being called with the null pointer an empty value may have.
        return s.eType == SQLITE_TEXT && s.n == n && (n == 0 || std::memcmp(s.p, sqlite3_value_text(b), static_cast<size_t>(n)) == 0);
    }
    default: {
        const int n = sqlite3_value_bytes(b);
        return s.eType == SQLITE_BLOB && s.n == n && (n == 0 || std::memcmp(s.p, sqlite3_value_blob(b), static_cast<size_t>(n)) == 0);
    }
    }
}

// Recomputes a coded entry with the writer's own quantiser, so that near-ties
// resolve exactly as they did when the list was written.
void checkCodedEntry(Vec1Table* pTab, const char* zTab, sqlite3_stmt* pRow, const u8* blob, i64 count, int W, i64 e,
                     i64 bucket, i64 iRowid, float* scratch, u8* code, char** pzErr) {
    const Vec1Model* mod = &pTab->mod;
    const int nElem = static_cast<int>(mod->hdr.nElem);
    const int nByte = sqlite3_column_bytes(pRow, 1);
    // In a table with codes, column 1 of the row holds the vector itself, as 4-byte floats. Its
    // size is checked before the copy below, which trusts nByte to fit the buffer.
    if (sqlite3_column_type(pRow, 1) != SQLITE_BLOB || nByte != 4 * nElem) {
        *pzErr = sqlite3_mprintf("%s: vector in %%_base row %lld is wrong size", zTab, iRowid);
        return;
    }
    // The extra element keeps the buffer non-empty when the dimension is 0.
    std::vector<float> v(static_cast<size_t>(nElem) + 1);
    std::memcpy(v.data(), sqlite3_column_blob(pRow, 1), static_cast<size_t>(nByte));
    int computed = 0;
    // One call gives both the nearest bucket and the code bytes, and each is then compared with
    // what the list holds.
    vec1QuantizeVector(mod, scratch, v.data(), &computed, code);
    if (computed != bucket) {
        *pzErr = sqlite3_mprintf("%s: vector from row %lld is in wrong bucket", zTab, iRowid);
        return;
    }
    const i64 S = vec1CodeBytes(mod);
    // After the 12-byte header come count rowids of W bytes, then the codes in blocks of 16
    // entries, S bytes for each entry. With count 20, W 4, S 8 and e 18, the block starts at 12 +
    // 80 + 128 = 220 and the entry is number 2 within it.
    const u8* blk = blob + 12 + count * W + (e / 16) * 16 * S;
    const i64 r = e % 16;
    i64 k = 0;
    if (mod->hdr.flags & VEC1_MODEL_BITQUANT) {
        // The four norm bytes that lead a bit code are stored together for each entry, not spread
        // out. They fill the first 64 bytes of the block, which is where byte planes 0 to 3 would
        // lie, so the loop below carries on from k = 4.
        if (std::memcmp(blk + 4 * r, code, 4) != 0) k = -1;
        else k = 4;
    }
    for (; k >= 0 && k < S; k++) {
        // Byte k of all 16 entries lies side by side, so entry 2 has its byte 5 at 16 * 5 + 2 =
        // 82. A mismatch sets k to -2 because the loop's increment then leaves -1, which ends the
        // loop and still reads as failure; -1 would become 0 and start again.
        if (blk[16 * k + r] != code[k]) k = -2;
    }
    if (k < 0) *pzErr = sqlite3_mprintf("%s: %%_idx PQ does not match calculated PQ for row %lld", zTab, iRowid);
}

// Read state for one metadata column, reused from list to list. Values follow an 8-byte header,
// and since they are read in sequence, the offset must move on by one value for each list entry.
struct MetaReader {
    Vec1Buffer buf;
    i64 at = 8;
    int format = 0;
};

// Walks the bucket lists and compares each entry with its row. A finding goes into *pzErr with rc
// left at SQLITE_OK, while a nonzero rc means the check itself could not be carried out. The loops
// stop at the first finding, so *pzErr must be null on entry.
int checkLists(Vec1Table* pTab, const char* zTab, char** pzErr) {
    const int nMeta = pTab->nMeta;
    sqlite3_stmt* pScan = nullptr;
    sqlite3_stmt* pRow = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_SCAN_IDX, &pScan);
    if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_BASE_BY_ID, &pRow);
    if (rc != SQLITE_OK) return rc;
    std::vector<MetaReader> readers(static_cast<size_t>(nMeta));
    const Vec1Model* mod = &pTab->mod;
    const bool coded = vec1ModelHasCodes(mod);
    // Codes may cover more dimensions than the vector has. With 10 dimensions and codesize 4, each
    // code spans 3, so 12 floats are needed, not 10.
    std::vector<float> scratch(static_cast<size_t>(std::max<i64>(mod->hdr.nElem, static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem) + 1));
    std::vector<u8> code(static_cast<size_t>(vec1CodeBytes(mod) + 1));
    i64 total = 0;
    while (rc == SQLITE_OK && !*pzErr && sqlite3_step(pScan) == SQLITE_ROW) {
        const u8* blob = static_cast<const u8*>(sqlite3_column_blob(pScan, 0));
        const i64 n = sqlite3_column_bytes(pScan, 0);
        const i64 bucket = sqlite3_column_int64(pScan, 1);
        const i64 iList = sqlite3_column_int64(pScan, 2);
        // This must come before any field of the list is read, because the offsets below are taken
        // from the blob's own header.
        if (vec1CheckIdxSize(pTab, blob, n)) {
            *pzErr = sqlite3_mprintf("%s: %%_idx entry id=%lld is corrupt", zTab, iList);
            break;
        }
        for (int i = 0; i < nMeta && rc == SQLITE_OK && !*pzErr; i++) {
            MetaReader& r = readers[static_cast<size_t>(i)];
            rc = vec1ReadMeta(pTab, &r.buf, iList, i);
            // A corrupt metadata list is something the check is meant to report, so it becomes a
            // finding instead of an error code.
            if (rc == SQLITE_CORRUPT_VTAB) {
                rc = SQLITE_OK;
                *pzErr = sqlite3_mprintf("%s: error reading meta-list id=%lld,meta=%d", zTab, iList, i);
            }
            r.at = 8;
            r.format = r.buf.n >= 8 ? (r.buf.p[3] & 0x0F) : 0;
        }
        if (rc != SQLITE_OK || *pzErr) break;
        const i64 count = vec1GetU32(blob + 4);
        const u32 nTomb = vec1GetU32(blob + 8);
        // Bit 0 of byte 3 tells whether the rowids of this list take 8 bytes or 4.
        const int W = (blob[3] & 1) ? 8 : 4;
        i64 live = 0;
        for (i64 e = 0; e < count && rc == SQLITE_OK && !*pzErr; e++) {
            const u8* rp = blob + 12 + e * W;
            const i64 iRowid = W == 4 ? static_cast<i64>(vec1GetU32(rp)) : static_cast<i64>(vec1GetU64(rp));
            // A deleted entry keeps its slot and is marked by a reserved rowid: all ones in the
            // 4-byte form, zero in the 8-byte form.
            if ((W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0)) {
                // A deleted entry still has its metadata values in the lists. They are read and
                // dropped to move each reader on; otherwise all later entries would be compared
                // with the wrong values.
                for (auto& r : readers) {
                    Vec1MetaValue v;
                    vec1MetaValueRead(r.buf.p, r.buf.n, r.format, &r.at, &v);
                }
                continue;
            }
            sqlite3_bind_int64(pRow, 1, iRowid);
            if (sqlite3_step(pRow) != SQLITE_ROW) {
                // The reset returns the error if the step failed, and SQLITE_OK if there was
                // simply no such row. Only the second case is a finding about the table.
                rc = sqlite3_reset(pRow);
                if (rc == SQLITE_OK) *pzErr = sqlite3_mprintf("%s: %%_idx row %lld missing from %%_base", zTab, iRowid);
                break;
            }
            for (int i = 0; i < nMeta; i++) {
                MetaReader& r = readers[static_cast<size_t>(i)];
                Vec1MetaValue v;
                if (vec1MetaValueRead(r.buf.p, r.buf.n, r.format, &r.at, &v) != SQLITE_OK ||
                    !metaMatches(v, sqlite3_column_value(pRow, 2 + i))) {
                    *pzErr = sqlite3_mprintf("%s: meta-value value mismatch for row %lld", zTab, iRowid);
                    break;
                }
            }
            if (!*pzErr && coded) {
                checkCodedEntry(pTab, zTab, pRow, blob, count, W, e, bucket, iRowid, scratch.data(), code.data(), pzErr);
            } else if (!*pzErr) {
                // Without codes, column 1 of the row holds the bucket number instead of a vector,
                // and it has to name the list that the entry was found in.
                if (sqlite3_column_type(pRow, 1) != SQLITE_INTEGER || sqlite3_column_int64(pRow, 1) != bucket) {
                    *pzErr = sqlite3_mprintf("%s: bucket value in %%_base row %lld is incorrect", zTab, iRowid);
                }
            }
            // The statement has to be reset before the next rowid can be bound to it.
            sqlite3_reset(pRow);
            live++;
        }
        if (rc != SQLITE_OK || *pzErr) break;
        // The stored count includes deleted entries: 20 entries with 3 tombstones must leave 17
        // live ones.
        if (count != live + nTomb) {
            *pzErr = sqlite3_mprintf("%s: bad tombstone count", zTab);
            break;
        }
        total += live;
    }
    sqlite3_reset(pScan);
    sqlite3_reset(pRow);
    for (auto& r : readers) vec1BufferFree(&r.buf);
    if (rc != SQLITE_OK || *pzErr) return rc;

    // Going through the lists cannot reveal a row that no list mentions. Comparing the number of
    // rows with the number of live entries does: 10 rows against 9 entries is reported.
    char* zSql = sqlite3_mprintf("SELECT count(*) FROM %Q.'%q_base'", pTab->zDb, pTab->zName);
    if (!zSql) return SQLITE_NOMEM;
    sqlite3_stmt* pCount = nullptr;
    rc = sqlite3_prepare_v2(pTab->db, zSql, -1, &pCount, nullptr);
    sqlite3_free(zSql);
    if (rc == SQLITE_OK && sqlite3_step(pCount) == SQLITE_ROW) {
        const i64 have = sqlite3_column_int64(pCount, 0);
        if (have != total) {
            *pzErr = sqlite3_mprintf("%s: wrong number of entries in %%_base - have %lld, expect %lld", zTab, have, total);
        }
    }
    int rc2 = sqlite3_finalize(pCount);
    if (rc == SQLITE_OK) rc = rc2;
    return rc;
}

}  // namespace

int vec1IntegrityMethod(sqlite3_vtab* vtab, const char*, const char* zTab, int, char** pzErr) {
    auto* pTab = reinterpret_cast<Vec1Table*>(vtab);
    *pzErr = nullptr;
    // Inside a write transaction the lists pending in the writer belong to
    // the rows already in T_base: they are written first (as a sync would),
    // so the check compares what the transaction holds.
    int rc = pTab->pWriter ? vec1FinishPendingLists(pTab) : SQLITE_OK;
    if (rc == SQLITE_OK) rc = vec1LoadConfig(pTab);
    if (rc != SQLITE_OK) return rc;
    // A table without an index has no lists to compare, so it passes with no message.
    if (!vec1ModelHasIndex(&pTab->mod)) return SQLITE_OK;
    rc = checkLists(pTab, zTab ? zTab : pTab->zName, pzErr);
    if (rc == SQLITE_OK) {
        // A message left from earlier work would be misleading after a completed check, so it is
        // dropped. Findings travel in *pzErr, not here.
        sqlite3_free(pTab->base.zErrMsg);
        pTab->base.zErrMsg = nullptr;
    }
    return rc;
}

namespace {

// Searches only the tables already connected. Schema and name must both match, ignoring ASCII
// case.
Vec1Table* findTable(Vec1Shared* pShared, const char* zSchema, const char* zName) {
    for (Vec1Table* p = pShared->pFirst; p; p = p->pNext) {
        if (sqlite3_stricmp(p->zDb, zSchema) == 0 && sqlite3_stricmp(p->zName, zName) == 0) return p;
    }
    return nullptr;
}

void integrityFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* pShared = static_cast<Vec1Shared*>(sqlite3_user_data(ctx));
    const char* zSchema = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* zName = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    // A NULL schema argument stands for "main".
    if (!zSchema) zSchema = "main";
    if (!zName) {
        sqlite3_result_error(ctx, "vec1: no such vec1 table", -1);
        return;
    }
    Vec1Table* pTab = findTable(pShared, zSchema, zName);
    if (!pTab) {
        // Reading the columns connects the table, as the catalogue does.
        char* zSql = sqlite3_mprintf("SELECT * FROM pragma_table_info(%Q, %Q)", zName, zSchema);
        if (!zSql) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        // The result is ignored on purpose: whether the table can now be found in the list decides
        // what happens next.
        runAll(pShared->db, zSql);
        sqlite3_free(zSql);
        pTab = findTable(pShared, zSchema, zName);
    }
    if (!pTab) {
        char* z = sqlite3_mprintf("vec1: no such vec1 table: %s.%s", zSchema, zName);
        sqlite3_result_error(ctx, z ? z : "", -1);
        sqlite3_free(z);
        return;
    }
    char* zErr = nullptr;
    int rc = vec1IntegrityMethod(&pTab->base, zSchema, pTab->zName, 0, &zErr);
    if (rc != SQLITE_OK) {
        // Order matters here. sqlite3_result_error copies the text and sets a generic code, so the
        // specific code is set after it and the message is freed only once it has been copied.
        const char* zMsg = pTab->base.zErrMsg ? pTab->base.zErrMsg : sqlite3_errstr(rc);
        sqlite3_result_error(ctx, zMsg, -1);
        sqlite3_result_error_code(ctx, rc);
        sqlite3_free(pTab->base.zErrMsg);
        pTab->base.zErrMsg = nullptr;
        sqlite3_free(zErr);
        return;
    }
    // Findings are returned as an ordinary text value, so a damaged table does not make the SQL
    // statement fail. SQLite takes over zErr and frees it.
    if (zErr) sqlite3_result_text(ctx, zErr, -1, sqlite3_free);
    else sqlite3_result_text(ctx, "ok", 2, SQLITE_STATIC);
}

}  // namespace

// No destructor is registered for pShared, so it has to stay valid for as long as the function can
// be called on this connection.
int vec1RegisterIntegrityFunction(sqlite3* db, Vec1Shared* pShared) {
    return sqlite3_create_function(db, "vec1_integrity_check", 2, SQLITE_UTF8, pShared, integrityFunc, nullptr, nullptr);
}

}  // namespace tovrin::detail

// Query planning, query parsing and the cursor of the vec1 module, with the
// flat SQL scan used by tables without an index.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace tovrin::detail {

namespace {

// Plans a query on the virtual table, encodes the chosen plan in idxNum and idxStr, and runs it
// through a cursor. A nearest-neighbour plan (idxNum 5) is a compact string whose items are read
// back in step with argv, so planner and reader must agree on order and width. Such a query ends
// either in a list of hits held by pQuery, with base rows looked up on demand, or in one SQL
// statement sorted by distance. Plain scans and rowid lookups step a statement directly. In all
// modes a null pStmt means the end of the rows, and columns are read from whichever source the
// cursor holds.
char opLetter(unsigned char op) {
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return VEC1_OP_EQ;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return VEC1_OP_LT;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return VEC1_OP_GT;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return VEC1_OP_LE;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return VEC1_OP_GE;
    case SQLITE_INDEX_CONSTRAINT_IS:
        return VEC1_OP_IS;
    case SQLITE_INDEX_CONSTRAINT_ISNULL:
        return VEC1_OP_ISNULL;
    case SQLITE_INDEX_CONSTRAINT_ISNOTNULL:
        return VEC1_OP_NOTNULL;
    default:
        return 0;
    }
}

// Reads the lower-case digits that the planner writes with %02x; upper-case letters would give a
// wrong number, so both ends must keep the same format.
int hexDigit(char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; }

}  // namespace

// Picks one of three plan families: 5 for a search, 2 or 3 for a rowid lookup, 0 or 1 for a full
// scan. The odd values tell vec1FilterMethod to load the configuration first. Argument order for a
// search is the query vector, then the value for column 1 if present, then the filters in
// constraint order, then LIMIT.
int vec1BestIndexMethod(sqlite3_vtab*, sqlite3_index_info* info) {
    int iCmd = -1, iArg = -1, iRowid = -1;
    bool cmdUnusable = false;
    for (int i = 0; i < info->nConstraint; i++) {
        const auto& c = info->aConstraint[i];
        if (c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn == 0) {
            if (c.usable && iCmd < 0) iCmd = i;
            else if (!c.usable) cmdUnusable = true;
        } else if (c.iColumn == 1 && c.usable && iArg < 0) {
            iArg = i;
        } else if (c.iColumn == -1 && c.usable && iRowid < 0) {
            iRowid = i;
        }
    }
    // Bits 2 and 3 stand for the distance and vector columns, whose values depend on the model;
    // metadata columns are read straight from the base table and need no configuration.
    const bool needCols = (info->colUsed & ((1u << 2) | (1u << 3))) != 0;
    if (iCmd >= 0) {
        // A filter takes three characters and the P and L marks one each, so eight bytes per
        // constraint plus a terminator hold the longest plan, including the zero that
        // sqlite3_snprintf writes after each item.
        char* zPlan = static_cast<char*>(sqlite3_malloc64(8 * static_cast<u64>(info->nConstraint) + 1));
        if (!zPlan) return SQLITE_NOMEM;
        std::memset(zPlan, 0, 8 * static_cast<size_t>(info->nConstraint) + 1);
        int nPlan = 0;
        int nArgv = 1;
        info->aConstraintUsage[iCmd].argvIndex = nArgv;
        // With omit set, SQLite is told not to test the constraint again. Columns 0 and 1 produce
        // no value in vec1ColumnMethod, so a second test would compare against NULL and drop the
        // row.
        info->aConstraintUsage[iCmd].omit = 1;
        double rows = 10;
        sqlite3_value* pRhs = nullptr;
        if (iArg >= 0) {
            info->aConstraintUsage[iArg].argvIndex = ++nArgv;
            info->aConstraintUsage[iArg].omit = 1;
            zPlan[nPlan++] = 'P';
            // The right-hand value may be unknown while planning; the row estimate then stays at
            // 10. This affects the estimate alone, since the real K is read from argv in
            // filterStep.
            if (sqlite3_vtab_rhs_value(info, iArg, &pRhs) == SQLITE_OK && sqlite3_value_type(pRhs) == SQLITE_INTEGER) {
                rows = static_cast<double>(sqlite3_value_int64(pRhs));
            }
        }
        int iLimit = -1;
        int nFilter = 0;
        for (int i = 0; i < info->nConstraint; i++) {
            const auto& c = info->aConstraint[i];
            if (c.op == SQLITE_INDEX_CONSTRAINT_LIMIT && c.usable && iLimit < 0) iLimit = i;
            // Columns below 4 are not metadata, so a constraint on the distance or vector column
            // is left for SQLite to check, which also keeps LIMIT from being pushed down below.
            if (!c.usable || c.iColumn < 4 || i == iCmd || i == iArg) continue;
            char letter = opLetter(c.op);
            if (!letter) continue;
            // The first sqlite3_vtab_in call asks whether this equality is really an IN that can
            // be handed over whole; the call with 1 requests that. Without it, SQLite would run
            // one search per list value, each returning its own K rows.
            if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && sqlite3_vtab_in(info, i, -1)) {
                letter = VEC1_OP_IN;
                sqlite3_vtab_in(info, i, 1);
            }
            info->aConstraintUsage[i].argvIndex = ++nArgv;
            info->aConstraintUsage[i].omit = 1;
            nFilter++;
            // Metadata columns are numbered from 0 in the plan: table column 30 is written as 1a,
            // which filterStep decodes as 1 * 16 + 10 = 26.
            sqlite3_snprintf(4, zPlan + nPlan, "%c%02x", letter, c.iColumn - 4);
            nPlan += 3;
        }
        if (iLimit >= 0 && info->nOrderBy == 0) {
            // Only when SQLite has nothing left to check may the search stop at K.
            bool allConsumed = true;
            for (int i = 0; i < info->nConstraint; i++) {
                // A constraint without an argv slot is one SQLite filters on afterwards. If the
                // search had already stopped at the limit, rows removed by that check could not be
                // replaced and the result would be too short. An unusable constraint or an OFFSET
                // blocks the pushdown in the same way.
                if (i != iLimit && info->aConstraintUsage[i].argvIndex == 0) allConsumed = false;
            }
            if (allConsumed) {
                info->aConstraintUsage[iLimit].argvIndex = ++nArgv;
                info->aConstraintUsage[iLimit].omit = 1;
                zPlan[nPlan++] = 'L';
                if (sqlite3_vtab_rhs_value(info, iLimit, &pRhs) == SQLITE_OK &&
                    sqlite3_value_type(pRhs) == SQLITE_INTEGER) {
                    double lim = static_cast<double>(sqlite3_value_int64(pRhs));
                    // The smaller of K and LIMIT sets the estimate; a negative LIMIT means no
                    // limit in SQLite and is ignored.
                    if (lim >= 0 && lim < rows) rows = lim;
                }
            }
        }
        info->idxNum = 5;
        info->idxStr = zPlan;
        // Ownership of zPlan passes to SQLite here, which releases it with sqlite3_free, so it has
        // to come from sqlite3_malloc64.
        info->needToFreeIdxStr = 1;
        // A k-NN call returns about K rows cheaply; the planner weighs it in joins.
        if (rows < 1) rows = 1;
        info->estimatedRows = static_cast<sqlite3_int64>(rows);
        // Each pushed-down filter makes the plan cheaper, so the planner
        // prefers handing constraints (an IN subquery too) to the search.
        info->estimatedCost = (10.0 + rows) / (1.0 + nFilter);
        return SQLITE_OK;
    }
    // Refuses a plan in which the query vector is not yet available, for instance when it comes
    // from a table joined later. Falling through would treat the search as an ordinary scan; this
    // result makes SQLite try another arrangement.
    if (cmdUnusable) return SQLITE_CONSTRAINT;
    if (iRowid >= 0) {
        info->idxNum = needCols ? 3 : 2;
        info->aConstraintUsage[iRowid].argvIndex = 1;
        info->aConstraintUsage[iRowid].omit = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        info->estimatedCost = 10.0;
        info->estimatedRows = 1;
        return SQLITE_OK;
    }
    info->idxNum = needCols ? 1 : 0;
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Cursor
// ---------------------------------------------------------------------------

namespace {

// Drops everything that belongs to one run of the cursor and nulls the pointers, so it can run
// again on a failure path or at close. bConfigLoaded is left alone on purpose of reuse: a cursor
// filtered repeatedly, as in a join, loads the configuration once.
void resetCursor(Vec1Cursor* pCsr) {
    vec1QueryFree(pCsr->pQuery);
    pCsr->pQuery = nullptr;
    sqlite3_finalize(pCsr->pStmt);
    pCsr->pStmt = nullptr;
    sqlite3_free(pCsr->zDiag);
    pCsr->zDiag = nullptr;
    sqlite3_free(pCsr->aFlatQuery);
    pCsr->aFlatQuery = nullptr;
    pCsr->iRow = 0;
    pCsr->nRow = 0;
    pCsr->bSeek = 0;
}

// The casts between SQLite's structs and the module's own depend on base being the first member of
// both Vec1Cursor and Vec1Table.
Vec1Table* cursorTable(Vec1Cursor* pCsr) { return reinterpret_cast<Vec1Table*>(pCsr->base.pVtab); }

// zFmt must use the schema name first and the table name second. The cursor's pStmt has to be null
// on entry, which resetCursor ensures, because the pointer is overwritten without finalizing.
int prepareCursorStmt(Vec1Cursor* pCsr, const char* zFmt) {
    Vec1Table* pTab = cursorTable(pCsr);
    char* zSql = sqlite3_mprintf(zFmt, pTab->zDb, pTab->zName);
    if (!zSql) return SQLITE_NOMEM;
    int rc = sqlite3_prepare_v2(pTab->db, zSql, -1, &pCsr->pStmt, nullptr);
    sqlite3_free(zSql);
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

void appendFilterValue(sqlite3_str* s, int iParam) { sqlite3_str_appendf(s, " ?%d", iParam); }

// For text and blobs iVal holds the byte length and aVal the bytes. They are bound as
// SQLITE_TRANSIENT because filterStep frees the filters right after flatScan, while the statement
// goes on using the values.
int bindFilter(sqlite3_stmt* p, int iParam, const Vec1Filter& f) {
    switch (f.eType) {
    case SQLITE_INTEGER:
        return sqlite3_bind_int64(p, iParam, f.iVal);
    case SQLITE_FLOAT:
        return sqlite3_bind_double(p, iParam, f.rVal);
    case SQLITE_TEXT:
        return sqlite3_bind_text64(p, iParam, reinterpret_cast<const char*>(f.aVal), static_cast<u64>(f.iVal),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    case SQLITE_BLOB:
        // Binding a null pointer would produce SQL NULL, so a blob without bytes gets a non-null
        // pointer and stays a zero-length blob.
        return sqlite3_bind_blob64(p, iParam, f.aVal ? f.aVal : reinterpret_cast<const u8*>(""),
                                   static_cast<u64>(f.iVal), SQLITE_TRANSIENT);
    default:
        return sqlite3_bind_null(p, iParam);
    }
}

// The flat scan binds every constant as a parameter, so it compares exactly
// what the indexed search compares (printing reals would round them).
int flatScan(Vec1Cursor* pCsr, Vec1KnnQuery* q) {
    Vec1Table* pTab = cursorTable(pCsr);
    sqlite3_str* w = sqlite3_str_new(pTab->db);
    // Parameter 1 is the query vector, so filter values start at 2. The binding loop further down
    // walks the filters in the same way and must skip the same records, or values land on the
    // wrong parameters. An equality on c0 followed by a two-value IN on c1 gives c0 = ?2 AND c1
    // IN( ?3, ?4).
    int iParam = 2;
    for (int i = 0; i < q->nFilter; i++) {
        const Vec1Filter& f = q->aFilter[i];
        const char* zPrefix = i == 0 ? "" : " AND ";
        switch (f.op) {
        case VEC1_OP_NOTNULL:
            sqlite3_str_appendf(w, "%sc%d %s", zPrefix, f.iMeta, "IS NOT NULL");
            break;
        case VEC1_OP_IN: {
            sqlite3_str_appendf(w, "%sc%d IN(", zPrefix, f.iMeta);
            for (i64 k = 0; k < f.iVal; k++) {
                if (k) sqlite3_str_appendall(w, ",");
                appendFilterValue(w, iParam++);
            }
            sqlite3_str_appendall(w, ")");
            // Steps over the value records that follow the IN header, as they are already part of
            // this term. A list with no values yields IN(), which SQLite accepts and treats as
            // matching nothing.
            i += static_cast<int>(f.iVal);
            break;
        }
        default: {
            // Indexed by distance from VEC1_OP_EQ, so the operator codes must stay consecutive in
            // this order. The null test never arrives as its own code, since filterStep turns it
            // into IS with a NULL value.
            static const char* const azOp[] = {"=", "<", ">", "<=", ">=", "IS"};
            sqlite3_str_appendf(w, "%sc%d %s", zPrefix, f.iMeta, azOp[f.op - VEC1_OP_EQ]);
            appendFilterValue(w, iParam++);
            break;
        }
        }
    }
    // The error code has to be taken before sqlite3_str_finish, which destroys the builder. A null
    // result without an error just means that no text was appended.
    int rc = sqlite3_str_errcode(w);
    char* zWhere = sqlite3_str_finish(w);
    if (rc != SQLITE_OK) {
        sqlite3_free(zWhere);
        return rc;
    }
    char* zSql = sqlite3_mprintf("SELECT * FROM %Q.'%q_base'%s%s ORDER BY %s (?1, vector) LIMIT %lld", pTab->zDb,
                                 pTab->zName, q->nFilter ? " WHERE " : "", zWhere ? zWhere : "",
                                 pTab->mod.hdr.distance == VEC1_DISTANCE_COS ? "vec1_cos_distance" : "vec1_l2_distance",
                                 q->K);
    sqlite3_free(zWhere);
    if (!zSql) return SQLITE_NOMEM;
    rc = sqlite3_prepare_v2(pTab->db, zSql, -1, &pCsr->pStmt, nullptr);
    sqlite3_free(zSql);
    if (rc != SQLITE_OK) {
        vec1SetDbError(pTab);
        return rc;
    }
    const i64 nByte = 4 * static_cast<i64>(pTab->nElem);
    sqlite3_bind_blob64(pCsr->pStmt, 1, q->aVector, static_cast<u64>(nByte), SQLITE_TRANSIENT);
    iParam = 2;
    for (int i = 0; i < q->nFilter; i++) {
        const Vec1Filter& f = q->aFilter[i];
        if (f.op == VEC1_OP_NOTNULL) continue;
        if (f.op == VEC1_OP_IN) {
            for (i64 k = 0; k < f.iVal; k++) bindFilter(pCsr->pStmt, iParam++, q->aFilter[i + 1 + k]);
            i += static_cast<int>(f.iVal);
            continue;
        }
        bindFilter(pCsr->pStmt, iParam++, f);
    }
    // Keep the query vector so the distance column reports the distance.
    pCsr->aFlatQuery = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nByte) + 4));
    // The statement is already prepared at this point; on failure vec1FilterMethod calls
    // resetCursor, which finalizes it. The four extra bytes in the request keep a zero-dimension
    // table from asking for zero bytes, where the null answer would look like lack of memory.
    if (!pCsr->aFlatQuery) return SQLITE_NOMEM;
    if (nByte) std::memcpy(pCsr->aFlatQuery, q->aVector, static_cast<size_t>(nByte));
    return SQLITE_OK;
}

// Orders filters by column; an IN header moves with its value records.
int sortFilters(Vec1KnnQuery* q) {
    // Makes one pass per column number and copies the matching groups, so filters on the same
    // column keep their relative order. An IN on c0 with two values, placed after a filter on c2,
    // moves as a block of three records. The walk depends on iVal being the exact number of
    // records behind the header.
    if (q->nFilter < 2) return SQLITE_OK;
    auto* tmp = static_cast<Vec1Filter*>(sqlite3_malloc64(sizeof(Vec1Filter) * static_cast<u64>(q->nFilter)));
    if (!tmp) return SQLITE_NOMEM;
    int n = 0;
    for (int col = 0; col < VEC1_MAX_META_COLUMNS && n < q->nFilter; col++) {
        for (int i = 0; i < q->nFilter;) {
            const int len = q->aFilter[i].op == VEC1_OP_IN ? 1 + static_cast<int>(q->aFilter[i].iVal) : 1;
            if (q->aFilter[i].iMeta == col) {
                std::memcpy(static_cast<void*>(tmp + n), q->aFilter + i, sizeof(Vec1Filter) * static_cast<size_t>(len));
                n += len;
            }
            i += len;
        }
    }
    // The records are moved bytewise, so value pointers keep a single owner, the query, and the
    // temporary array is released without touching them.
    std::memcpy(static_cast<void*>(q->aFilter), tmp, sizeof(Vec1Filter) * static_cast<size_t>(n));
    sqlite3_free(tmp);
    return SQLITE_OK;
}

// A setting of 1 or more is a number of buckets, a smaller one a fraction of them. With 64
// buckets, 0.25 gives 16, 0.001 truncates to 0 and is raised to 1, and 500 is cut to 64.
int probeCount(double v, u32 nBucket) {
    if (nBucket == 0) return 1;
    double x = v >= 1.0 ? std::trunc(v) : std::trunc(v * nBucket);
    // Written as a negated comparison so that NaN, for which each comparison is false, also
    // becomes 1.
    if (!(x >= 1.0)) x = 1.0;
    if (x > nBucket) x = nBucket;
    return static_cast<int>(x);
}

// Goes through the plan twice: first to validate it against argc and count the records, then to
// fill an array of exactly that size. The query then either moves to the cursor for an indexed
// search or is turned into SQL by flatScan.
int filterStep(Vec1Cursor* pCsr, const char* idxStr, int argc, sqlite3_value** argv) {
    Vec1Table* pTab = cursorTable(pCsr);
    const char* zPlan = idxStr ? idxStr : "";
    // Count the filter records the plan needs.
    int nFilter = 0;
    {
        // argv[0] is the query vector and has no mark in the plan, so reading starts at 1.
        int iArgv = 1;
        for (const char* p = zPlan; *p;) {
            if (*p == 'P' || *p == 'L') {
                iArgv++;
                p++;
                continue;
            }
            if (!p[1] || !p[2]) return SQLITE_ERROR;
            // Checked before the IN branch touches argv[iArgv]. P and L marks are counted without
            // this test, which is why the total is compared with argc once more after the loop.
            if (iArgv >= argc) return SQLITE_ERROR;
            if (*p == VEC1_OP_IN) {
                nFilter++;
                sqlite3_value* v = nullptr;
                for (int rc = sqlite3_vtab_in_first(argv[iArgv], &v); rc == SQLITE_OK && v;
                     rc = sqlite3_vtab_in_next(argv[iArgv], &v)) {
                    nFilter++;
                }
            } else {
                nFilter++;
            }
            iArgv++;
            p += 3;
        }
        if (iArgv > argc) return SQLITE_ERROR;
    }

    auto* q = static_cast<Vec1KnnQuery*>(sqlite3_malloc64(sizeof(Vec1KnnQuery)));
    if (!q) return SQLITE_NOMEM;
    new (q) Vec1KnnQuery();
    q->pTab = pTab;
    const Vec1Model* mod = &pTab->mod;
    q->nProbe = probeCount(pTab->pShared->fNprobe, mod->hdr.nBucket);
    int rc = SQLITE_OK;
    const i64 nElem = pTab->nElem;
    const i64 nScratch = std::max<i64>(nElem, static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem);
    // The extra element keeps the request above zero bytes when the plan has no filters or the
    // table no dimensions.
    q->aFilter = static_cast<Vec1Filter*>(sqlite3_malloc64(sizeof(Vec1Filter) * static_cast<u64>(nFilter + 1)));
    q->aVector = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(nElem + 1)));
    if (!q->aFilter || !q->aVector) rc = SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        std::memset(static_cast<void*>(q->aFilter), 0, sizeof(Vec1Filter) * static_cast<size_t>(nFilter + 1));
        // Without a transform both pointers name the same block, so whoever releases the query
        // must not free them as two allocations.
        q->aTransform = q->aVector;
        if (vec1TransformRequired(mod)) {
            q->aTransform = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(nScratch + 1)));
            if (!q->aTransform) rc = SQLITE_NOMEM;
            else std::memset(q->aTransform, 0, sizeof(float) * static_cast<size_t>(nScratch + 1));
        }
    }
    if (rc == SQLITE_OK) {
        const int nByte = sqlite3_value_bytes(argv[0]);
        // The blob must hold exactly one 4-byte float per dimension: 384 dimensions need 1536
        // bytes.
        if (nByte != 4 * nElem) {
            vec1SetError(pTab, "vec1: unexpected vector blob size %d bytes, expected %d", nByte,
                         static_cast<int>(4 * nElem));
            rc = SQLITE_ERROR;
        } else if (nByte) {
            std::memcpy(q->aVector, sqlite3_value_blob(argv[0]), static_cast<size_t>(nByte));
        }
    }
    int iArgv = 1;
    for (const char* p = zPlan; rc == SQLITE_OK && *p;) {
        sqlite3_value* v = argv[iArgv++];
        if (*p == 'P') {
            p++;
            // The numeric type is used so that text such as '10' also counts as K; any other value
            // is parsed as a JSON configuration, which may set further search parameters through
            // the callback.
            if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
                i64 k = sqlite3_value_int64(v);
                if (k < 1) {
                    vec1SetError(pTab, "vec1: K must be greater than 0 (have %lld)", k);
                    rc = SQLITE_ERROR;
                } else {
                    q->K = k;
                }
            } else {
                char* zErr = nullptr;
                rc = vec1ParseJsonConfig(pTab->db, reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                         vec1ParseQueryParamCb, q, &zErr);
                if (rc != SQLITE_OK) vec1SetError(pTab, "%s", zErr ? zErr : sqlite3_errstr(rc));
                sqlite3_free(zErr);
            }
            continue;
        }
        if (*p == 'L') {
            p++;
            i64 n = sqlite3_value_int64(v);
            // The smaller bound wins. K 50 with LIMIT 10 gives 10, K 5 with LIMIT 10 stays 5, and
            // a negative K, meaning none was given, takes the LIMIT. A negative LIMIT leaves K as
            // it is.
            if (n >= 0 && !(q->K >= 0 && q->K < n)) q->K = n;
            continue;
        }
        const char letter = *p;
        const int iMeta = hexDigit(p[1]) * 16 + hexDigit(p[2]);
        p += 3;
        Vec1Filter* f = &q->aFilter[q->nFilter++];
        f->iMeta = iMeta;
        // Rewritten as IS with a NULL value, so later steps handle it like any other comparison
        // with a constant.
        if (letter == VEC1_OP_ISNULL) {
            f->op = VEC1_OP_IS;
            f->eType = SQLITE_NULL;
        } else if (letter == VEC1_OP_NOTNULL) {
            f->op = VEC1_OP_NOTNULL;
            f->eType = SQLITE_BLOB;
        } else if (letter == VEC1_OP_IN) {
            f->op = VEC1_OP_IN;
            sqlite3_value* x = nullptr;
            for (int rc2 = sqlite3_vtab_in_first(v, &x); rc == SQLITE_OK && rc2 == SQLITE_OK && x;
                 rc2 = sqlite3_vtab_in_next(v, &x)) {
                // Keeps the fill within the count made by the first pass, on which the array size
                // is based.
                if (q->nFilter >= nFilter) break;
                Vec1Filter* e = &q->aFilter[q->nFilter++];
                e->op = VEC1_OP_EQ;
                e->iMeta = iMeta;
                vec1ValueToFilter(&rc, x, e);
                // Starts from the zero set by memset and counts the records appended, the length
                // that sortFilters and flatScan use to step over the group.
                f->iVal++;
            }
        } else {
            f->op = letter;
            vec1ValueToFilter(&rc, v, f);
        }
    }
    if (rc == SQLITE_OK && q->K < 0) {
        vec1SetError(pTab, "vec1: no K value or visible LIMIT clause");
        rc = SQLITE_ERROR;
    }
    if (rc == SQLITE_OK) rc = sortFilters(q);
    // Reached with LIMIT 0, for example; an integer K below 1 has already been rejected. pStmt
    // stays null, so the cursor reports its end at once.
    if (rc == SQLITE_OK && q->K == 0) {
        // Nothing is wanted: no probing, no rows.
        vec1QueryFree(q);
        return SQLITE_OK;
    }
    if (rc == SQLITE_OK && vec1ModelHasIndex(mod)) {
        rc = prepareCursorStmt(pCsr, "SELECT * FROM %Q.'%q_base' WHERE id=?");
        if (rc == SQLITE_OK) {
            // The cursor owns the query from here on. Clearing q keeps the final vec1QueryFree
            // from releasing it a second time, and if the search fails, resetCursor frees it
            // through the cursor.
            pCsr->pQuery = q;
            q = nullptr;
            rc = vec1DoKANNQuery(pCsr);
            // vec1FilterMethod finishes by calling vec1NextMethod, which increments first, so -1
            // makes the first hit land on index 0.
            pCsr->iRow = -1;
        }
    } else if (rc == SQLITE_OK) {
        rc = flatScan(pCsr, q);
    }
    vec1QueryFree(q);
    return rc;
}

// Fetches one vector from a list, either one still held in memory by a builder or one stored as a
// blob. A null result with *pRc at SQLITE_OK means the rowid was not found there.
const u8* rowVectorFromList(Vec1Cursor* pCsr, i64 iRowid, int bucket, Vec1Buffer* out, int* pRc) {
    Vec1Table* pTab = cursorTable(pCsr);
    Vec1Location loc;
    *pRc = vec1FindByRowid(pTab, bucket, 0, iRowid, &loc);
    if (*pRc != SQLITE_OK || (!loc.pBuilder && !loc.pBlob)) return nullptr;
    const i64 S = 4 * static_cast<i64>(pTab->nElem);
    out->n = 0;
    *pRc = vec1BufferGrow(out, S + 1);
    if (*pRc == SQLITE_OK) {
        // A stored list has 12 leading bytes, then all rowids, then the vectors, while the
        // builder's payload holds the vectors alone. With 100 entries, 8-byte rowids, 4 dimensions
        // and entry 3, the stored offset is 12 + 800 + 48 = 860.
        if (loc.pBuilder) {
            std::memcpy(out->p, loc.pBuilder->payload.p + loc.iEntry * S, static_cast<size_t>(S));
        } else {
            *pRc = sqlite3_blob_read(loc.pBlob, out->p, static_cast<int>(S),
                                     static_cast<int>(12 + loc.nEntry * loc.szRowid + loc.iEntry * S));
        }
        out->n = S;
    }
    vec1LocationClose(&loc);
    return *pRc == SQLITE_OK ? out->p : nullptr;
}

// Looks up the base row of the current hit on first use. Rowid and distance come from the heap, so
// a query that reads just those does not run this lookup. Scans return early because their
// statement already stands on the row.
int seekCursor(Vec1Cursor* pCsr) {
    if (!pCsr->pQuery || pCsr->bSeek) return SQLITE_OK;
    if (!pCsr->pStmt) return SQLITE_CORRUPT_VTAB;
    sqlite3_reset(pCsr->pStmt);
    sqlite3_bind_int64(pCsr->pStmt, 1, pCsr->pQuery->heap.a[pCsr->iRow].iRowid);
    if (sqlite3_step(pCsr->pStmt) == SQLITE_ROW) {
        pCsr->bSeek = 1;
        return SQLITE_OK;
    }
    // The finalize result separates a real database error from a plain miss. A hit without a base
    // row means index and base table disagree, hence the corruption code.
    int rc = sqlite3_finalize(pCsr->pStmt);
    pCsr->pStmt = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CORRUPT_VTAB;
}

// The row's vector bytes (copied into buf when they come from a list);
// null with *pRc 0 when the row has none.
const u8* rowVector(Vec1Cursor* pCsr, Vec1Buffer* buf, int* pn, int* pRc) {
    Vec1Table* pTab = cursorTable(pCsr);
    *pRc = seekCursor(pCsr);
    *pn = 0;
    if (*pRc != SQLITE_OK) return nullptr;
    const Vec1Model* mod = &pTab->mod;
    // In these layouts the base table's vector column holds the vector itself. Otherwise the
    // column holds a bucket number, and the bytes have to be fetched from that bucket's list.
    if (!vec1ModelHasIndex(mod) || vec1ModelHasCodes(mod)) {
        if (sqlite3_column_type(pCsr->pStmt, 1) == SQLITE_NULL) return nullptr;
        *pn = sqlite3_column_bytes(pCsr->pStmt, 1);
        buf->n = 0;
        *pRc = vec1BufferAppend(buf, sqlite3_column_blob(pCsr->pStmt, 1), *pn + 0);
        if (*pRc == SQLITE_OK && vec1BufferGrow(buf, 4) != SQLITE_OK) *pRc = SQLITE_NOMEM;
        return *pRc == SQLITE_OK ? buf->p : nullptr;
    }
    const i64 iRowid = pCsr->pQuery ? pCsr->pQuery->heap.a[pCsr->iRow].iRowid : sqlite3_column_int64(pCsr->pStmt, 0);
    const i64 bucket = sqlite3_column_int64(pCsr->pStmt, 1);
    // A bucket outside the model's range is treated as a row without a vector, not as an error; a
    // model with no buckets still accepts bucket 0.
    if (bucket < 0 || bucket >= std::max<i64>(1, mod->hdr.nBucket)) return nullptr;
    const u8* p = rowVectorFromList(pCsr, iRowid, static_cast<int>(bucket), buf, pRc);
    if (p) *pn = static_cast<int>(buf->n);
    return p;
}

// Supplies the distance column when there is no query vector to measure against. The text is kept
// in zDiag until vec1NextMethod moves on, so reading the column again does not repeat the
// encoding. Rows without a vector of the table's size give NULL.
int diagnosticText(Vec1Cursor* pCsr, sqlite3_context* ctx) {
    Vec1Table* pTab = cursorTable(pCsr);
    if (!pCsr->zDiag) {
        Vec1Buffer buf;
        int n = 0, rc = SQLITE_OK;
        const u8* v = rowVector(pCsr, &buf, &n, &rc);
        const Vec1Model* mod = &pTab->mod;
        if (rc == SQLITE_OK && v && n == 4 * pTab->nElem && n > 0) {
            const int nElem = pTab->nElem;
            float* w = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(pTab->nScratch + nElem + 1)));
            if (!w) {
                rc = SQLITE_NOMEM;
            } else {
                std::memset(w, 0, sizeof(float) * static_cast<size_t>(pTab->nScratch + nElem + 1));
                const float* src = reinterpret_cast<const float*>(v);
                const bool transform = vec1TransformRequired(mod) && static_cast<int>(mod->hdr.nElem) == nElem;
                if (transform) vec1TransformInputVector(mod, w, src);
                else std::memcpy(w, src, sizeof(float) * static_cast<size_t>(nElem));
                // Must be taken before the centroid is subtracted below, as both errors are
                // reported relative to the whole vector and not to its residual.
                const float N = vec1VectorNorm2(w, nElem);
                int bucket = 0;
                double coarse = 0, recon = 0;
                if (mod->hdr.nBucket >= 2 && static_cast<int>(mod->hdr.nElem) == nElem) {
                    // The codebook encodes the residual, so the nearest centroid is subtracted
                    // before encoding. With fewer than two buckets this step is skipped and both
                    // bucket and coarse error stay 0.
                    bucket = vec1PqBestMatch(mod->aCentroid, static_cast<int>(mod->hdr.nBucket), w, nElem, &coarse);
                    const float* c = mod->aCentroid + static_cast<i64>(bucket) * nElem;
                    for (int i = 0; i < nElem; i++) w[i] -= c[i];
                }
                if (mod->aCodebook) {
                    u8 code[VEC1_MAX_DIMENSION];
                    vec1EncodeVectorPQSimple(mod, w, code, &recon);
                }
                // A zero vector would cause a division by zero, so 1 is used instead. Otherwise a
                // squared error of 4 against a squared norm of 16 is shown as 0.5.
                const double fN = N > 0 ? static_cast<double>(N) : 1.0;
                pCsr->zDiag = sqlite3_mprintf("{bucket:%d, coarse_error:%f, reconstruction_error:%f}", bucket,
                                              std::sqrt(coarse / fN), std::sqrt(recon / fN));
                if (!pCsr->zDiag) rc = SQLITE_NOMEM;
                sqlite3_free(w);
            }
        }
        vec1BufferFree(&buf);
        if (rc != SQLITE_OK) return rc;
    }
    if (pCsr->zDiag) sqlite3_result_text(ctx, pCsr->zDiag, -1, SQLITE_TRANSIENT);
    return SQLITE_OK;
}

}  // namespace

int vec1OpenMethod(sqlite3_vtab*, sqlite3_vtab_cursor** ppCsr) {
    auto* pCsr = static_cast<Vec1Cursor*>(sqlite3_malloc64(sizeof(Vec1Cursor)));
    if (!pCsr) return SQLITE_NOMEM;
    // Zeroed memory gives the null pointers and cleared flags that resetCursor and vec1EofMethod
    // rely on before the first filter call.
    std::memset(pCsr, 0, sizeof(Vec1Cursor));
    *ppCsr = &pCsr->base;
    return SQLITE_OK;
}

int vec1CloseMethod(sqlite3_vtab_cursor* cur) {
    auto* pCsr = reinterpret_cast<Vec1Cursor*>(cur);
    resetCursor(pCsr);
    sqlite3_free(pCsr);
    return SQLITE_OK;
}

int vec1FilterMethod(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* pCsr = reinterpret_cast<Vec1Cursor*>(cur);
    Vec1Table* pTab = cursorTable(pCsr);
    // Checks the plan number against the argument count first, since the branches below read
    // argv[0] without a further test.
    const bool argsOk = ((idxNum == 0 || idxNum == 1) && argc == 0) || ((idxNum == 2 || idxNum == 3) && argc == 1) ||
                        (idxNum == 5 && argc >= 1);
    if (!argsOk) return SQLITE_ERROR;
    resetCursor(pCsr);
    int rc = SQLITE_OK;
    if ((idxNum == 1 || idxNum == 3 || idxNum == 5) && !pCsr->bConfigLoaded) {
        rc = vec1LoadConfig(pTab);
        if (rc != SQLITE_OK) return rc;
        pCsr->bConfigLoaded = 1;
    }
    if (idxNum <= 1) {
        rc = prepareCursorStmt(pCsr, "SELECT * FROM %Q.'%q_base'");
    } else if (idxNum <= 3) {
        rc = prepareCursorStmt(pCsr, "SELECT * FROM %Q.'%q_base' WHERE rowid=?");
        if (rc == SQLITE_OK) sqlite3_bind_value(pCsr->pStmt, 1, argv[0]);
    } else {
        // Rows written earlier in this transaction may still be in the
        // writer's pending lists, which the search does not read: they are
        // written first, as a sync would, so it sees its own transaction.
        if (pTab->pWriter) rc = vec1FinishPendingLists(pTab);
        if (rc != SQLITE_OK) return rc;
        // Subtracting the start tick and adding the end tick leaves the elapsed time in the
        // running total, without a separate variable.
        pTab->aProf[VEC1_PROF_TOTAL].nCycle -= vec1Ticks();
        rc = filterStep(pCsr, idxStr, argc, argv);
        pTab->aProf[VEC1_PROF_TOTAL].nCnt++;
        pTab->aProf[VEC1_PROF_TOTAL].nCycle += vec1Ticks();
    }
    if (rc != SQLITE_OK) {
        resetCursor(pCsr);
        return rc;
    }
    // SQLite expects the cursor to stand on the first row, or at its end, when filtering returns.
    return vec1NextMethod(cur);
}

// Advances in one of two ways: by stepping the statement for scans, or by moving an index through
// the hits of a search. In both, finishing sets pStmt to null.
int vec1NextMethod(sqlite3_vtab_cursor* cur) {
    auto* pCsr = reinterpret_cast<Vec1Cursor*>(cur);
    sqlite3_free(pCsr->zDiag);
    pCsr->zDiag = nullptr;
    if (!pCsr->pStmt) return SQLITE_OK;
    if (!pCsr->pQuery) {
        if (sqlite3_step(pCsr->pStmt) != SQLITE_ROW) {
            // Finalizing reports the error of the failed step, or SQLITE_OK when the rows simply
            // ran out, so both cases leave through the same lines.
            int rc = sqlite3_finalize(pCsr->pStmt);
            pCsr->pStmt = nullptr;
            if (rc != SQLITE_OK) vec1SetDbError(cursorTable(pCsr));
            return rc;
        }
        return SQLITE_OK;
    }
    pCsr->iRow++;
    pCsr->bSeek = 0;
    // A streaming query yields its hits in batches; when the current one is used up the search
    // resumes. The end test is repeated afterwards because the continuation may have changed nRow
    // or found nothing.
    if (pCsr->iRow >= pCsr->nRow && pCsr->pQuery->bStreaming) {
        int rc = vec1KnnContinue(pCsr);
        if (rc != SQLITE_OK) return rc;
    }
    if (pCsr->iRow >= pCsr->nRow) {
        sqlite3_finalize(pCsr->pStmt);
        pCsr->pStmt = nullptr;
        return SQLITE_OK;
    }
    // Ends the previous lookup. The next base row is not read until seekCursor is asked for it,
    // which the cleared bSeek permits.
    sqlite3_reset(pCsr->pStmt);
    return SQLITE_OK;
}

int vec1EofMethod(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Vec1Cursor*>(cur)->pStmt == nullptr; }

int vec1RowidMethod(sqlite3_vtab_cursor* cur, sqlite3_int64* pRowid) {
    auto* pCsr = reinterpret_cast<Vec1Cursor*>(cur);
    if (pCsr->pQuery) *pRowid = pCsr->pQuery->heap.a[pCsr->iRow].iRowid;
    else *pRowid = sqlite3_column_int64(pCsr->pStmt, 0);
    return SQLITE_OK;
}

int vec1GetVector(Vec1Cursor* pCsr, sqlite3_context* ctx) {
    Vec1Buffer buf;
    int n = 0, rc = SQLITE_OK;
    const u8* v = rowVector(pCsr, &buf, &n, &rc);
    if (rc == SQLITE_OK && v) {
        // On a scan where the base column is the vector, the stored value is passed on as it is,
        // keeping its SQL type. Bytes taken from a list or read during a search are returned as a
        // blob, copied because buf is freed before returning.
        if (!pCsr->pQuery && !vec1ModelRawLists(&cursorTable(pCsr)->mod)) {
            sqlite3_result_value(ctx, sqlite3_column_value(pCsr->pStmt, 1));
        } else {
            sqlite3_result_blob(ctx, v, n, SQLITE_TRANSIENT);
        }
    }
    vec1BufferFree(&buf);
    return rc;
}

int vec1ColumnMethod(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int iCol) {
    auto* pCsr = reinterpret_cast<Vec1Cursor*>(cur);
    Vec1Table* pTab = cursorTable(pCsr);
    int rc = SQLITE_OK;
    // Columns 0 and 1 carry input to the search; setting no result makes them read as NULL.
    if (iCol <= 1) return SQLITE_OK;
    if (iCol == 2) {
        if (pCsr->pQuery) {
            sqlite3_result_double(ctx, pCsr->pQuery->heap.a[pCsr->iRow].fDist);
        } else if (pCsr->aFlatQuery) {
            // The flat statement sorts by distance but does not return it, so it is computed again
            // from the saved query vector. A stored vector of another size leaves the column NULL.
            const int n = sqlite3_column_bytes(pCsr->pStmt, 1);
            if (n == 4 * pTab->nElem) {
                Vec1Buffer buf;
                rc = vec1BufferAppend(&buf, sqlite3_column_blob(pCsr->pStmt, 1), n);
                if (rc == SQLITE_OK && vec1BufferGrow(&buf, 4) == SQLITE_OK) {
                    sqlite3_result_double(ctx, vec1TableDist(pTab, pCsr->aFlatQuery, reinterpret_cast<float*>(buf.p)));
                }
                vec1BufferFree(&buf);
            }
        } else {
            rc = diagnosticText(pCsr, ctx);
        }
    } else if (iCol == 3) {
        rc = vec1GetVector(pCsr, ctx);
    } else {
        rc = seekCursor(pCsr);
        // The base table starts with id and vector, so metadata begins at its column 2: table
        // column 4 maps to base column 2, which is c0.
        if (rc == SQLITE_OK) sqlite3_result_value(ctx, sqlite3_column_value(pCsr->pStmt, iCol - 2));
    }
    if (rc != SQLITE_OK) sqlite3_result_error_code(ctx, rc);
    return rc;
}

}  // namespace tovrin::detail

// Registration, the vec1 module's table objects, writes, commands and
// transactions.

#include "Tovrin/vec1/detail/vec1_int.h"
#include "Tovrin/vec1/vec1.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tovrin::detail {

// The bound is VEC1_PROF_COUNT, so a larger count leaves null entries at the end and a smaller one
// does not compile. A change to the count or order of the profile slots has to be made here too.
const char* const vec1ProfNames[VEC1_PROF_COUNT] = {"total",    "init",     "coarse", "idxread",  "metaread",
                                                    "metascan", "lut",      "pqscan", "finalsort"};

namespace {

// Common body of vec1Create and vec1Connect; bCreate adds the creation of the shadow tables.
// Failures after the argument parsing fall through to one exit, where the column names have been
// freed and a half-built table is taken down by vec1TableDisconnect.
int createConnect(sqlite3* db, void* pAux, int argc, const char* const* argv, sqlite3_vtab** ppVtab, char** pzErr,
                  bool bCreate) {
    auto* pShared = static_cast<Vec1Shared*>(pAux);
    *ppVtab = nullptr;
    int rc = sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    char** azCol = nullptr;
    int nCol = 0;
    if (rc == SQLITE_OK) rc = vec1ParseCreateArgs(argc, argv, &azCol, &nCol, pzErr);
    if (rc != SQLITE_OK) return rc;

    auto* pTab = static_cast<Vec1Table*>(sqlite3_malloc64(sizeof(Vec1Table)));
    if (!pTab) rc = SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        // The zero fill matters for the error path: vec1TableDisconnect may run on this table
        // before its strings, writer or scratch buffer exist, and sqlite3_free ignores null.
        std::memset(static_cast<void*>(pTab), 0, sizeof(Vec1Table));
        new (pTab) Vec1Table();
        pTab->db = db;
        pTab->pShared = pShared;
        // A generation of -1 marks the configuration as not yet read, so the first vec1LoadConfig
        // fetches it. vec1RollbackTo sets the same value to force a fresh read.
        pTab->iGeneration = -1;
        pTab->blocksize = VEC1_DEFAULT_BLOCKSIZE;
        pTab->blocksizeMin = VEC1_DEFAULT_BLOCKSIZE_MIN;
        pTab->mod.hdr.distance = VEC1_DISTANCE_L2;
        // Column 0 is the vector and the rest are metadata. Three declared columns give nMeta = 2,
        // and xUpdate then finds the metadata in argv[6] and argv[7].
        pTab->nMeta = nCol - 1;
        pTab->zDb = sqlite3_mprintf("%s", argv[1]);
        pTab->zName = sqlite3_mprintf("%s", argv[2]);
        pTab->zModelTab = sqlite3_mprintf("%s_model", argv[2]);
        pTab->zIdxTab = sqlite3_mprintf("%s_idx", argv[2]);
        if (!pTab->zDb || !pTab->zName || !pTab->zModelTab || !pTab->zIdxTab) rc = SQLITE_NOMEM;
    }
    if (rc == SQLITE_OK) {
        char* zMeta = sqlite3_mprintf("%s", "");
        // %z frees the previous string after copying it, so the loop leaks nothing, and a failed
        // allocation ends it with null. Columns a, b, c give the text , 'b', 'c' here and the
        // declaration ends in 'a' BLOB, 'b', 'c'. The three hidden columns before them fix the
        // argv positions that runCommand and insertRow use.
        for (int i = 1; i < nCol && zMeta; i++) zMeta = sqlite3_mprintf("%z, %Q", zMeta, azCol[i]);
        char* zDecl = zMeta ? sqlite3_mprintf("CREATE TABLE v1(cmd HIDDEN, arg HIDDEN, distance HIDDEN, %Q BLOB%z)",
                                              azCol[0], zMeta)
                            : nullptr;
        if (!zDecl) rc = SQLITE_NOMEM;
        if (rc == SQLITE_OK) {
            rc = sqlite3_declare_vtab(db, zDecl);
            if (rc != SQLITE_OK) vec1SetDbError(pTab);
        }
        sqlite3_free(zDecl);
    }
    // Runs after the declaration was accepted, so a rejected schema creates no shadow tables.
    if (rc == SQLITE_OK && bCreate) rc = vec1CreateShadowTables(pTab);
    for (int i = 0; i < nCol; i++) sqlite3_free(azCol[i]);
    sqlite3_free(azCol);

    if (rc != SQLITE_OK) {
        if (pTab) {
            // The message belongs to the table and is freed with it, so it is copied out before
            // vec1TableDisconnect. Any earlier text in *pzErr is released first.
            if (pTab->base.zErrMsg) {
                sqlite3_free(*pzErr);
                *pzErr = sqlite3_mprintf("%s", pTab->base.zErrMsg);
            }
            vec1TableDisconnect(pTab);
        }
        return rc;
    }
    // The table joins the shared list as the last step, so the list holds no table whose setup
    // failed.
    pTab->pNext = pShared->pFirst;
    pShared->pFirst = pTab;
    *ppVtab = &pTab->base;
    return SQLITE_OK;
}

int vec1Create(sqlite3* db, void* pAux, int argc, const char* const* argv, sqlite3_vtab** ppVtab, char** pzErr) {
    return createConnect(db, pAux, argc, argv, ppVtab, pzErr, true);
}

int vec1Connect(sqlite3* db, void* pAux, int argc, const char* const* argv, sqlite3_vtab** ppVtab, char** pzErr) {
    return createConnect(db, pAux, argc, argv, ppVtab, pzErr, false);
}

// The casts between sqlite3_vtab and Vec1Table need base to stay the first member.
int vec1Disconnect(sqlite3_vtab* vtab) { return vec1TableDisconnect(reinterpret_cast<Vec1Table*>(vtab)); }

// The object is freed only if the shadow tables were dropped. When xDestroy fails, SQLite keeps
// the table and goes on using this pointer.
int vec1Destroy(sqlite3_vtab* vtab) {
    auto* pTab = reinterpret_cast<Vec1Table*>(vtab);
    int rc = vec1DropShadowTables(pTab);
    if (rc == SQLITE_OK) rc = vec1TableDisconnect(pTab);
    return rc;
}

// Ends the pending list writer: SQLITE_OK writes its lists out, an error code discards them.
// pWriter is cleared before the call, so that even a failed finish leaves no stale pointer and the
// next insertRow allocates a new writer. It may be null here, as when no indexed row was inserted.
int finishWriter(Vec1Table* pTab, int rc) {
    Vec1Writer* w = pTab->pWriter;
    pTab->pWriter = nullptr;
    return vec1WriterFinish(w, rc);
}

}  // namespace

int vec1FinishPendingLists(Vec1Table* pTab) { return finishWriter(pTab, SQLITE_OK); }

namespace {

// Whether the last load failed only because of the stored model.
bool onlyModelUnusable(const Vec1Table* pTab) { return pTab->bModelUnusable && !pTab->bConfigUnusable; }

// The pointer must be nulled as well as freed, because vec1TableDisconnect frees it again.
void clearError(Vec1Table* pTab) {
    sqlite3_free(pTab->base.zErrMsg);
    pTab->base.zErrMsg = nullptr;
}

// Loads the configuration at the start of a transaction. On the forgiven path bModelUnusable stays
// set, and vec1Update tests it before touching rows. Other codes, such as SQLITE_NOMEM, are passed
// on.
int vec1Begin(sqlite3_vtab* vtab) {
    auto* pTab = reinterpret_cast<Vec1Table*>(vtab);
    int rc = vec1LoadConfig(pTab);
    // A stored model that cannot be used must not shut out the rebuild that
    // replaces it; every other write loads the configuration again and fails.
    if (rc == SQLITE_ERROR && onlyModelUnusable(pTab)) {
        clearError(pTab);
        rc = SQLITE_OK;
    }
    return rc;
}
// Pending lists are written in xSync because an error there can still stop the commit; xCommit
// could not report one, and the module leaves it null.
int vec1Sync(sqlite3_vtab* vtab) { return finishWriter(reinterpret_cast<Vec1Table*>(vtab), SQLITE_OK); }
int vec1Rollback(sqlite3_vtab* vtab) {
    finishWriter(reinterpret_cast<Vec1Table*>(vtab), SQLITE_ERROR);
    return SQLITE_OK;
}
// Emptying the writer before the savepoint opens puts earlier rows under SQLite's own rollback.
// Insert A, SAVEPOINT s, insert B, ROLLBACK TO s: A's entry is already in the shadow tables and
// stays, while B's is discarded with the writer or undone by SQLite.
int vec1Savepoint(sqlite3_vtab* vtab, int) { return finishWriter(reinterpret_cast<Vec1Table*>(vtab), SQLITE_OK); }
int vec1Release(sqlite3_vtab* vtab, int) { return finishWriter(reinterpret_cast<Vec1Table*>(vtab), SQLITE_OK); }
// What the writer still holds was added after the last savepoint or release, since both empty it,
// so it can be dropped whole. Ending in vec1Begin means an unusable model is tolerated here just
// as at the start of a transaction.
int vec1RollbackTo(sqlite3_vtab* vtab, int) {
    auto* pTab = reinterpret_cast<Vec1Table*>(vtab);
    finishWriter(pTab, SQLITE_ERROR);
    // The shadow tables are back at the savepoint, and no xBegin follows
    // inside the transaction: a model and configuration cached since (a
    // rebuild taken back) are read again, as at the transaction's start.
    vec1ModelClear(&pTab->mod);
    pTab->iGeneration = -1;
    return vec1Begin(vtab);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

int rebuildCommand(Vec1Table* pTab, sqlite3_value* pArg) {
    // Inside a transaction SQLite keeps the shadow-table writes of a statement
    // that fails, so whatever can fail is checked before the first write.
    //
    // Lists still pending in this transaction must reach T_idx first: the
    // flat layout keeps the only copy of their vectors there.
    int rc = finishWriter(pTab, SQLITE_OK);
    // A NULL argument rebuilds with the stored model. A blob is taken as a complete model, and any
    // other type is read as JSON text.
    const bool bNewModel = pArg && sqlite3_value_type(pArg) != SQLITE_NULL;
    if (rc == SQLITE_OK) {
        rc = vec1LoadConfig(pTab);
        // A stored model that does not fit may still be replaced; its lists
        // cannot be read, so the rows are taken from T_base as they are.
        if (rc == SQLITE_ERROR && bNewModel && onlyModelUnusable(pTab)) {
            clearError(pTab);
            rc = SQLITE_OK;
        }
    }
    u8* aModel = nullptr;
    int nModel = 0;
    u8 aHdr[24];
    if (rc == SQLITE_OK && bNewModel && sqlite3_value_type(pArg) == SQLITE_BLOB) {
        nModel = sqlite3_value_bytes(pArg);
        // The extra byte keeps the request above zero, so an empty blob still gives a non-null
        // aModel. The code below takes a non-null aModel to mean that a new model was supplied,
        // and an empty one then goes to vec1DecodeModel like any other.
        aModel = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(nModel) + 1));
        if (!aModel) rc = SQLITE_NOMEM;
        else if (nModel) std::memcpy(aModel, sqlite3_value_blob(pArg), static_cast<size_t>(nModel));
    } else if (rc == SQLITE_OK && bNewModel) {
        Vec1FlatCfg cfg;
        char* zErr = nullptr;
        rc = vec1ParseJsonConfig(pTab->db, reinterpret_cast<const char*>(sqlite3_value_text(pArg)), vec1FlatIndexCfg,
                                 &cfg, &zErr);
        if (rc == SQLITE_OK && cfg.eIndex == 0) {
            zErr = sqlite3_mprintf("required parameter missing: index");
            rc = SQLITE_ERROR;
        }
        if (rc != SQLITE_OK) {
            vec1SetError(pTab, "vec1: %s", zErr ? zErr : sqlite3_errstr(rc));
        } else {
            // A JSON configuration becomes a model made of a header alone: six 32-bit fields, 24
            // bytes. From here on it takes the same decoding and checking path as a blob.
            vec1PutU32(aHdr, 4);
            vec1PutU32(aHdr + 4, cfg.eIndex == 2 ? VEC1_MODEL_INDEX : 0);
            vec1PutU32(aHdr + 8, 0);
            vec1PutU32(aHdr + 12, 0);
            vec1PutU32(aHdr + 16, 0);
            vec1PutU32(aHdr + 20, static_cast<u32>(cfg.eDistance));
            aModel = static_cast<u8*>(sqlite3_malloc64(24));
            if (!aModel) rc = SQLITE_NOMEM;
            else std::memcpy(aModel, aHdr, 24), nModel = 24;
        }
        sqlite3_free(zErr);
    }

    // The checks: the new model against the table's dimension, then every
    // list and vector the rebuild will read.
    Vec1ModelHdr hdr{};
    int nElemAfter = pTab->nElem;
    bool bFixDimension = false;
    if (rc == SQLITE_OK && aModel) {
        char* zErr = nullptr;
        rc = vec1DecodeModel(aModel, nModel, &hdr, nullptr, nullptr, &zErr);
        if (zErr) vec1SetError(pTab, "%s", zErr);
        sqlite3_free(zErr);
        const int nModelElem = static_cast<int>(hdr.nElem);
        // A model size of 0 leaves the dimension open and fits any table. With a model size of
        // 128, a table without a dimension is to be fixed at 128 elements (512 bytes), a table of
        // 128 passes unchanged, and a table of 64 fails with "128/64". The dimension is only noted
        // here and written after the checks.
        if (rc == SQLITE_OK && pTab->nElem == 0 && nModelElem != 0) {
            if (nModelElem < 2 || nModelElem > VEC1_MAX_DIMENSION) {
                vec1SetError(pTab, "invalid vector size: %d bytes", nModelElem * 4);
                rc = SQLITE_ERROR;
            }
            nElemAfter = nModelElem;
            bFixDimension = true;
        } else if (rc == SQLITE_OK && nModelElem != 0 && nModelElem != pTab->nElem) {
            vec1SetError(pTab, "model/data vector size mismatch: %d/%d", nModelElem, pTab->nElem);
            rc = SQLITE_ERROR;
        }
    }
    // Taken from the model still in memory, because the later vec1LoadConfig replaces pTab->mod.
    // bIndexAfter describes the model that will be in force after the rebuild: the new one if
    // given, else the current one.
    const bool bRawLists = vec1ModelRawLists(&pTab->mod);
    const bool bIndexAfter = aModel ? (hdr.flags & VEC1_MODEL_INDEX) != 0 : vec1ModelHasIndex(&pTab->mod);
    if (rc == SQLITE_OK) rc = vec1RebuildCheckRows(pTab, nElemAfter, bRawLists, bIndexAfter);

    // The writes.
    if (rc == SQLITE_OK && bFixDimension) rc = vec1FixVectorSize(pTab, nElemAfter * 4);
    // Lists are rebuilt from T_base, so a layout with raw vectors in its lists
    // first puts them back there.
    if (rc == SQLITE_OK && bRawLists) rc = vec1FlatToNone(pTab);
    // Must follow vec1FlatToNone, which reads lists laid out by the old model. The new generation
    // then makes the vec1LoadConfig below pick up the stored model instead of keeping the cached
    // one.
    if (rc == SQLITE_OK && aModel) rc = vec1StoreModel(pTab, aModel, nModel);
    if (rc == SQLITE_OK && aModel) rc = vec1BumpGeneration(pTab);
    // No step above returns early, so this releases the buffer on the error paths too.
    sqlite3_free(aModel);
    if (rc == SQLITE_OK) rc = vec1LoadConfig(pTab);
    // By now raw vectors are back in T_base, so emptying the lists loses nothing. If the new model
    // has no index, both tables simply stay empty.
    if (rc == SQLITE_OK) rc = vec1SqlExec(pTab, "DELETE FROM %Q.'%q_idx'");
    if (rc == SQLITE_OK) rc = vec1SqlExec(pTab, "DELETE FROM %Q.'%q_meta'");
    if (rc == SQLITE_OK && vec1ModelHasIndex(&pTab->mod)) rc = vec1RebuildIndex(pTab);
    return rc;
}

// The command is in argv[2] and its argument in argv[3]; if that is NULL, the vector column
// argv[5] serves instead, so a model can be passed there. vec1Update has checked that the command
// is not NULL, so a null text pointer means the conversion ran out of memory.
int runCommand(Vec1Table* pTab, sqlite3_value** argv) {
    const char* zCmd = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    sqlite3_value* pArg = sqlite3_value_type(argv[3]) != SQLITE_NULL ? argv[3] : argv[5];
    if (!zCmd) return SQLITE_NOMEM;
    if (sqlite3_stricmp(zCmd, "blocksize") == 0 || sqlite3_stricmp(zCmd, "blocksize-min") == 0) {
        i64 v = 0;
        if (vec1InterpretInteger(pTab, pArg, zCmd, &v)) return SQLITE_ERROR;
        return vec1WriteConfigI64(pTab, sqlite3_stricmp(zCmd, "blocksize") == 0 ? VEC1_CONFIG_BLOCKSIZE
                                                                                : VEC1_CONFIG_BLOCKSIZE_MIN,
                                  v);
    }
    if (sqlite3_stricmp(zCmd, "rebuild") == 0) return rebuildCommand(pTab, pArg);
    vec1SetError(pTab, "vec1: unknown command: %s", zCmd);
    return SQLITE_ERROR;
}

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

int deleteRow(Vec1Table* pTab, i64 iRowid) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_DELETE_BASE, &p);
    if (rc != SQLITE_OK) return rc;
    const Vec1Model* mod = &pTab->mod;
    sqlite3_bind_int64(p, 1, iRowid);
    int bucket = 0;
    bool found = false;
    if (sqlite3_step(p) == SQLITE_ROW) {
        found = true;
        if (mod->hdr.nBucket != 0) {
            // With codes, the bucket is not stored, so it is found again as the centroid nearest
            // to the transformed vector. It must come out as the bucket chosen on insertion, or
            // vec1DeleteEntry would search the wrong list.
            if (vec1ModelHasCodes(mod)) {
                const int n = sqlite3_column_bytes(p, 0);
                // Guards the reads below, which take nElem floats: a table of 128 elements needs
                // exactly 512 bytes.
                if (n != 4 * pTab->nElem) {
                    rc = SQLITE_CORRUPT_VTAB;
                } else {
                    float* v = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(n) + 4));
                    if (!v) {
                        rc = SQLITE_NOMEM;
                    } else {
                        std::memcpy(v, sqlite3_column_blob(p, 0), static_cast<size_t>(n));
                        const float* t = vec1TransformInputVector(mod, pTab->aScratch, v);
                        bucket = vec1PqBestMatch(mod->aCentroid, static_cast<int>(mod->hdr.nBucket), t,
                                                 static_cast<int>(mod->hdr.nElem), nullptr);
                        sqlite3_free(v);
                    }
                }
            } else {
                i64 b = sqlite3_column_int64(p, 0);
                // Checked as 64 bits before narrowing, so a huge stored value cannot wrap into
                // range. With 300 buckets, 0 to 299 pass.
                if (b < 0 || b >= mod->hdr.nBucket) rc = SQLITE_CORRUPT_VTAB;
                else bucket = static_cast<int>(b);
            }
        }
        // Runs the statement to its end. Column 0 has to be read before this, since its memory is
        // valid only until the next step.
        while (sqlite3_step(p) == SQLITE_ROW) {
        }
    }
    // The reset runs even after an earlier error, so the prepared statement can be used again. It
    // also returns the error of a failed step, but does not replace one already in rc.
    int rc2 = sqlite3_reset(p);
    if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
        rc = rc2;
        vec1SetDbError(pTab);
    }
    // A model without buckets keeps bucket at 0, which is then the list searched.
    if (rc == SQLITE_OK && found && vec1ModelHasIndex(mod)) rc = vec1DeleteEntry(pTab, bucket, iRowid);
    return rc;
}

int insertRow(Vec1Table* pTab, int argc, sqlite3_value** argv, sqlite3_int64* pRowid) {
    sqlite3_value* pVec = argv[5];
    const int nByte = sqlite3_value_bytes(pVec);
    int rc = SQLITE_OK;
    // The first vector sets the dimension by its byte count: 16 bytes mean 4 elements, and a later
    // blob of 12 bytes is refused against the expected 16.
    if (pTab->nElem == 0) {
        rc = vec1FixVectorSize(pTab, nByte);
    } else if (nByte != 4 * pTab->nElem) {
        vec1SetError(pTab, "vec1: unexpected vector blob size %d bytes, expected %d", nByte, 4 * pTab->nElem);
        rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) return rc;
    // The value's bytes need not be aligned for float access.
    float* aVec = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nByte) + 4));
    if (!aVec) return SQLITE_NOMEM;
    std::memcpy(aVec, sqlite3_value_blob(pVec), static_cast<size_t>(nByte));
    const Vec1Model* mod = &pTab->mod;
    const bool index = vec1ModelHasIndex(mod);
    int bucket = 0;
    // The writer is created by the first indexed row and shared by the rows after it, until a
    // savepoint, sync or rollback finishes it.
    if (index && !pTab->pWriter) rc = vec1WriterAlloc(pTab, 0, &pTab->pWriter);
    // The bucket is needed before the base row is written, because an index without codes stores
    // the bucket number in T_base in place of the vector.
    if (rc == SQLITE_OK && index) vec1QuantizeVector(mod, pTab->pWriter->aScratch, aVec, &bucket, pTab->pWriter->aCode);
    sqlite3_stmt* p = nullptr;
    if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_INSERT_BASE, &p);
    if (rc == SQLITE_OK) {
        sqlite3_bind_value(p, 1, argv[1]);
        if (index && !vec1ModelHasCodes(mod)) sqlite3_bind_int(p, 2, bucket);
        else sqlite3_bind_blob(p, 2, aVec, nByte, SQLITE_STATIC);
        // Metadata column i goes from argv[6 + i] to parameter 3 + i, after the rowid and the
        // vector or bucket.
        for (int i = 0; i < pTab->nMeta && 6 + i < argc; i++) sqlite3_bind_value(p, 3 + i, argv[6 + i]);
        // The result of the step can be ignored because sqlite3_reset returns the same failure.
        sqlite3_step(p);
        rc = sqlite3_reset(p);
        // Parameter 2 may point straight into aVec, which is freed below, so the binding must not
        // outlive this call.
        sqlite3_clear_bindings(p);
        if (rc != SQLITE_OK) vec1SetDbError(pTab);
    }
    if (rc == SQLITE_OK) {
        *pRowid = sqlite3_last_insert_rowid(pTab->db);
        if (index) {
            // The list entry needs the rowid, so it follows the base insert. The metadata goes to
            // the builder of the bucket set here, keeping it in the same list as its vector.
            rc = vec1WriterVector(pTab->pWriter, *pRowid, aVec, &bucket);
            for (int i = 0; rc == SQLITE_OK && i < pTab->nMeta; i++) {
                rc = vec1MetaColAppend(&pTab->pWriter->aBuilder[bucket].aMeta[i], argv[6 + i]);
            }
        }
    }
    sqlite3_free(aVec);
    return rc;
}

// SQLite passes one argument for a delete, a NULL argv[0] for an insert, and both rowids for an
// update, which is done as a delete followed by an insert. Commands branch off before the model is
// loaded, so that rebuild stays reachable when the stored model cannot be used.
int vec1Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* pRowid) {
    auto* pTab = reinterpret_cast<Vec1Table*>(vtab);
    if (argc > 1 && sqlite3_value_type(argv[2]) != SQLITE_NULL) return runCommand(pTab, argv);
    int rc = SQLITE_OK;
    // Rows are written through the model, which the transaction's start could not load.
    if (pTab->bModelUnusable) rc = vec1LoadConfig(pTab);
    if (rc != SQLITE_OK) return rc;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) rc = deleteRow(pTab, sqlite3_value_int64(argv[0]));
    if (rc == SQLITE_OK && argc > 1) rc = insertRow(pTab, argc, argv, pRowid);
    return rc;
}

// The initialisers are positional and must follow the order of sqlite3_module. iVersion tells
// SQLite how far to read: 2 covers the savepoint methods, and 4 is needed for xIntegrity.
const sqlite3_module vec1Module = {
#if SQLITE_VERSION_NUMBER >= 3044000
    /* iVersion */ 4,
#else
    /* iVersion */ 2,
#endif
    /* xCreate */ vec1Create,
    /* xConnect */ vec1Connect,
    /* xBestIndex */ vec1BestIndexMethod,
    /* xDisconnect */ vec1Disconnect,
    /* xDestroy */ vec1Destroy,
    /* xOpen */ vec1OpenMethod,
    /* xClose */ vec1CloseMethod,
    /* xFilter */ vec1FilterMethod,
    /* xNext */ vec1NextMethod,
    /* xEof */ vec1EofMethod,
    /* xColumn */ vec1ColumnMethod,
    /* xRowid */ vec1RowidMethod,
    /* xUpdate */ vec1Update,
    /* xBegin */ vec1Begin,
    /* xSync */ vec1Sync,
    /* xCommit */ nullptr,
    /* xRollback */ vec1Rollback,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ vec1Savepoint,
    /* xRelease */ vec1Release,
    /* xRollbackTo */ vec1RollbackTo,
    /* xShadowName */ nullptr,
#if SQLITE_VERSION_NUMBER >= 3044000
    /* xIntegrity */ vec1IntegrityMethod,
#endif
};

}  // namespace

// Destructor given to both module registrations. Each holds one reference, and the state is freed
// when the second is dropped.
void vec1SharedRelease(void* p) {
    auto* pShared = static_cast<Vec1Shared*>(p);
    if (--pShared->nRef == 0) sqlite3_free(pShared);
}

// Walks the links rather than the tables, so the head needs no special case: removing B from A, B,
// C makes A point to C. A table that never joined the list, as after a failed createConnect, is
// simply not found.
void vec1TableUnlink(Vec1Table* pTab) {
    if (!pTab->pShared) return;
    for (Vec1Table** pp = &pTab->pShared->pFirst; *pp; pp = &(*pp)->pNext) {
        if (*pp == pTab) {
            *pp = pTab->pNext;
            break;
        }
    }
    pTab->pNext = nullptr;
}

int vec1TableDisconnect(Vec1Table* pTab) {
    vec1TableUnlink(pTab);
    // Entries still pending are discarded, not written.
    vec1WriterFinish(pTab->pWriter, SQLITE_ERROR);
    pTab->pWriter = nullptr;
    vec1FinalizeStmts(pTab);
    vec1ModelClear(&pTab->mod);
    sqlite3_free(pTab->zDb);
    sqlite3_free(pTab->zName);
    sqlite3_free(pTab->zModelTab);
    sqlite3_free(pTab->zIdxTab);
    sqlite3_free(pTab->aScratch);
    sqlite3_free(pTab->base.zErrMsg);
    // The object was built by placement new in sqlite3_malloc64 memory, so the destructor is
    // called by hand before the memory is freed.
    pTab->~Vec1Table();
    sqlite3_free(pTab);
    return SQLITE_OK;
}

int vec1ResizeScratch(Vec1Table* pTab) {
    const Vec1Model* mod = &pTab->mod;
    // The buffer must fit a model vector, a full set of code subvectors and a table vector. With
    // nElem 100, codesize 16 and nCodeElem 7, the code part needs 112, so 113 floats are
    // allocated; the spare one keeps the request above zero when all sizes are 0.
    const i64 n = std::max<i64>({static_cast<i64>(mod->hdr.nElem), static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem,
                                 static_cast<i64>(pTab->nElem)});
    if (n == pTab->nScratch && pTab->aScratch) return SQLITE_OK;
    sqlite3_free(pTab->aScratch);
    pTab->aScratch = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(n + 1) * sizeof(float)));
    if (!pTab->aScratch) {
        // With the pointer null and the size 0, the next call allocates again instead of taking
        // the early return.
        pTab->nScratch = 0;
        return SQLITE_NOMEM;
    }
    std::memset(pTab->aScratch, 0, static_cast<size_t>(n + 1) * sizeof(float));
    pTab->nScratch = static_cast<int>(n);
    return SQLITE_OK;
}

int vec1TableDistance(const Vec1Table* pTab) { return static_cast<int>(pTab->mod.hdr.distance); }

// Any distance other than cosine is computed as L2.
double vec1TableDist(const Vec1Table* pTab, const float* a, const float* b) {
    if (pTab->mod.hdr.distance == VEC1_DISTANCE_COS) return vec1CosDist(a, b, pTab->nElem);
    return vec1L2Dist(a, b, pTab->nElem);
}

int vec1Register(sqlite3* db) {
    auto* pShared = static_cast<Vec1Shared*>(sqlite3_malloc64(sizeof(Vec1Shared)));
    if (!pShared) return SQLITE_NOMEM;
    std::memset(pShared, 0, sizeof(Vec1Shared));
    pShared->nRef = 1;
    pShared->db = db;
    pShared->nThread = 1;
    pShared->fNprobe = 0.05;
    // A failing create_module_v2 runs the destructor itself.
    int rc = sqlite3_create_module_v2(db, "vec1", &vec1Module, pShared, vec1SharedRelease);
    if (rc == SQLITE_OK) {
        // Counted before the call, because a failing registration runs the destructor. The count
        // then goes 1, 2, 1, and the state survives for "vec1" until the cleanup below removes
        // that module too.
        pShared->nRef++;
        rc = sqlite3_create_module_v2(db, "vec1cat", &vec1catModule, pShared, vec1SharedRelease);
        if (rc == SQLITE_OK) {
            rc = vec1RegisterFunctions(db, pShared);
            if (rc == SQLITE_OK) rc = vec1RegisterIntegrityFunction(db, pShared);
            if (rc == SQLITE_OK) rc = vec1RegisterTrain(db, pShared);
        }
    }
    if (rc != SQLITE_OK) {
        // Registering a null module removes the name and runs its destructor, which releases the
        // shared state. After a failed first registration that state is already gone, so the
        // cleanup works through db alone.
        sqlite3_create_module(db, "vec1", nullptr, nullptr);
        sqlite3_create_module(db, "vec1cat", nullptr, nullptr);
        vec1UnregisterFunctions(db);
    }
    return rc;
}

}  // namespace tovrin::detail

extern "C" {

int sqlite3_extension_init(sqlite3* db, char** /*pzErrMsg*/, const sqlite3_api_routines* /*pApi*/) {
    return tovrin::detail::vec1Register(db);
}

// Wrapper for callers with a fixed buffer: a message is cut to nErr bytes including the
// terminator, and without one the buffer becomes an empty string. A null zErr or an nErr of 0 is
// accepted and nothing is written.
int tovrin_vec1_initialize(sqlite3* db, char* zErr, int nErr) {
    char* zMsg = nullptr;
    int rc = sqlite3_extension_init(db, &zMsg, nullptr);
    if (zMsg) {
        if (zErr && nErr > 0) sqlite3_snprintf(nErr, zErr, "%s", zMsg);
        sqlite3_free(zMsg);
    } else if (zErr && nErr > 0) {
        zErr[0] = 0;
    }
    return rc;
}

static int vec1AutoInit(sqlite3* db, char** pzErrMsg, const sqlite3_api_routines* pApi) {
    return sqlite3_extension_init(db, pzErrMsg, pApi);
}

int sqlite3_vec1_extra_init(void) {
    // SQLite runs this initialiser for connections opened from now on, not for those already open.
    // The cast suits the declared parameter type; SQLite calls it with the three arguments that
    // vec1AutoInit takes.
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(vec1AutoInit));
    return 0;
}
}

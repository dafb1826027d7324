// The index writer (one pending list builder per bucket), quantisation, the
// rebuild of the bucket lists, the move back to the unindexed layout and the
// lookup of a rowid's list entry.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace tovrin::detail {

// ---------------------------------------------------------------------------
// Quantisation
// ---------------------------------------------------------------------------

void vec1QuantizeVector(const Vec1Model* mod, float* aScratch, const float* aVec, int* pBucket, u8* aCode) {
    // The steps build on each other: transform the input, pick the nearest centroid, optionally
    // subtract it, then encode what is left. aScratch is overwritten on the way, so concurrent
    // callers each need their own.
    const int nElem = static_cast<int>(mod->hdr.nElem);
    const float* p = vec1TransformInputVector(mod, aScratch, aVec);
    int bucket = 0;
    // With fewer than two buckets there is nothing to choose, and every vector lands in bucket 0,
    // the one builder that the writer then has.
    if (mod->hdr.nBucket >= 2) bucket = vec1PqBestMatch(mod->aCentroid, static_cast<int>(mod->hdr.nBucket), p, nElem, nullptr);
    *pBucket = bucket;
    // A model without codes needs only the bucket; aCode is left untouched.
    if (mod->hdr.codesize == 0) return;
    // The codes then describe the offset from the centroid: an element of 5 against a centroid
    // element of 3 is encoded as 2. Only nElem floats are written, so a zero tail in the scratch
    // survives.
    if ((mod->hdr.flags & VEC1_MODEL_RESIDUAL) && mod->hdr.nBucket >= 2) {
        const float* c = mod->aCentroid + static_cast<i64>(bucket) * nElem;
        for (int i = 0; i < nElem; i++) aScratch[i] = p[i] - c[i];
        p = aScratch;
    }
    if (mod->hdr.flags & VEC1_MODEL_BITQUANT) {
        vec1EncodeVectorBit(mod, p, aCode);
        return;
    }
    // p is readable up to codesize x nCodeElem: the transform wrote into the
    // zero-tailed scratch whenever the last sub-vector is partial.
    const int nCode = mod->nCodeElem;
    const Vec1Kernels& k = vec1Kernels();
    // One distance for each of the 256 entries of a codebook, which is why the index of the
    // smallest fits in a single byte.
    float dist[256];
    for (u32 i = 0; i < mod->hdr.codesize; i++) {
        // Codebooks lie one after another, 256 entries of nCode floats each. For i = 2 and nCode =
        // 4 the codebook starts at float 2048 and the sub-vector at float 8.
        k.pqDistances(mod->aInterleaved + static_cast<i64>(i) * 256 * nCode, p + static_cast<i64>(i) * nCode, nCode, dist);
        aCode[i] = static_cast<u8>(vec1PqArgMin(dist));
    }
}

// Encodes x as it is given, with no transform, bucket or residual step, by searching the plain
// codebook instead of the interleaved one. x must be readable for codesize x nCodeElem floats, and
// pErr is handed to each search.
void vec1EncodeVectorPQSimple(const Vec1Model* mod, const float* x, u8* aCode, double* pErr) {
    const int nc = mod->nCodeElem;
    for (u32 i = 0; i < mod->hdr.codesize; i++) {
        aCode[i] = static_cast<u8>(
            vec1PqBestMatch(mod->aCodebook + static_cast<i64>(i) * 256 * nc, 256, x + static_cast<i64>(i) * nc, nc, pErr));
    }
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

int vec1WriterAlloc(Vec1Table* pTab, int bInitAll, Vec1Writer** ppWriter) {
    *ppWriter = nullptr;
    const Vec1Model* mod = &pTab->mod;
    auto* w = static_cast<Vec1Writer*>(sqlite3_malloc64(sizeof(Vec1Writer)));
    if (!w) return SQLITE_NOMEM;
    // The memory is raw, so the struct is constructed in place; its members must hold their
    // defaults before a failure below can reach vec1WriterFinish.
    new (w) Vec1Writer();
    w->pTab = pTab;
    w->bInitAll = bInitAll;
    // There is at least one builder, so models without buckets also have a place for bucket 0.
    w->nBuilder = mod->hdr.nBucket > 1 ? static_cast<int>(mod->hdr.nBucket) : 1;
    // The code may cover more floats than the vector has. With nElem = 10, codesize = 3 and
    // nCodeElem = 4 the scratch needs 12, and the last two must stay zero.
    const i64 nScratch = std::max<i64>(mod->hdr.nElem, static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem);
    w->aBuilder = static_cast<Vec1BucketListBuilder*>(
        sqlite3_malloc64(sizeof(Vec1BucketListBuilder) * static_cast<u64>(w->nBuilder)));
    w->aScratch = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(nScratch + 1)));
    w->aCode = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(vec1CodeBytes(mod)) + 1));
    int rc = (w->aBuilder && w->aScratch && w->aCode) ? SQLITE_OK : SQLITE_NOMEM;
    if (w->aBuilder) {
        // All builders are constructed before the first one is initialised, because
        // vec1WriterFinish frees each of them whatever point was reached.
        for (int i = 0; i < w->nBuilder; i++) new (&w->aBuilder[i]) Vec1BucketListBuilder();
    } else {
        w->nBuilder = 0;
    }
    if (w->aScratch) std::memset(w->aScratch, 0, sizeof(float) * static_cast<size_t>(nScratch + 1));
    // Builders opened here start out empty, so vec1WriterVector will not look for a stored list to
    // extend. A batch rebuild depends on this, since quantizeJobFinish adds to builders without
    // checking bInit.
    for (int i = 0; rc == SQLITE_OK && bInitAll && i < w->nBuilder; i++) rc = vec1ListBuilderInit(&w->aBuilder[i], pTab, i);
    if (rc != SQLITE_OK) {
        // Passing the error on makes this a pure clean-up: no builder is flushed.
        vec1WriterFinish(w, rc);
        return rc;
    }
    *ppWriter = w;
    return SQLITE_OK;
}

// pBucket works both ways. A negative value asks for quantisation and receives the bucket; any
// other value is taken as already chosen, and for a model with codes w->aCode must then already
// hold this vector's codes.
int vec1WriterVector(Vec1Writer* w, i64 iRowid, const float* aVec, int* pBucket) {
    Vec1Table* pTab = w->pTab;
    if (*pBucket < 0) vec1QuantizeVector(&pTab->mod, w->aScratch, aVec, pBucket, w->aCode);
    const int bucket = *pBucket;
    // The bucket may come from the caller, so it is checked before it is used as an index.
    if (bucket < 0 || bucket >= w->nBuilder) return SQLITE_CORRUPT_VTAB;
    const u8* payload = vec1ModelHasCodes(&pTab->mod) ? w->aCode : reinterpret_cast<const u8*>(aVec);
    Vec1BucketListBuilder* b = &w->aBuilder[bucket];
    int rc = SQLITE_OK;
    // On the first row for a bucket the builder is opened and may take over one stored list; if no
    // list qualifies it simply starts empty.
    if (!b->bInit) {
        rc = vec1ListBuilderInit(b, pTab, bucket);
        sqlite3_stmt* pStmt = nullptr;
        if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_SHORT_IDX, &pStmt);
        if (rc == SQLITE_OK) {
            // Append to a short existing list rather than starting a new one.
            sqlite3_bind_int(pStmt, 1, bucket);
            sqlite3_bind_int(pStmt, 2, pTab->blocksizeMin);
            if (sqlite3_step(pStmt) == SQLITE_ROW) {
                rc = vec1ListBuilderLoad(b, sqlite3_column_int64(pStmt, 0), sqlite3_column_int64(pStmt, 1),
                                         sqlite3_column_int64(pStmt, 2),
                                         static_cast<const u8*>(sqlite3_column_blob(pStmt, 3)),
                                         sqlite3_column_bytes(pStmt, 3));
            }
            // The reset has to follow the load, because the blob pointer passed to it is valid
            // only while the statement stays on its row.
            int rc2 = sqlite3_reset(pStmt);
            if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
                rc = rc2;
                vec1SetDbError(pTab);
            }
        }
    }
    if (rc == SQLITE_OK) rc = vec1ListBuilderAdd(b, iRowid, payload);
    return rc;
}

// Ends the writer's life in every case: pending lists are written only while rc is SQLITE_OK, and
// after the first failed flush the rest are just freed. The first error is returned, and w must
// not be used again.
int vec1WriterFinish(Vec1Writer* w, int rc) {
    if (!w) return rc;
    for (int i = 0; i < w->nBuilder; i++) {
        Vec1BucketListBuilder* b = &w->aBuilder[i];
        if (rc == SQLITE_OK && b->bInit) rc = vec1ListBuilderFlush(b);
        vec1ListBuilderFree(b);
    }
    sqlite3_free(w->aBuilder);
    sqlite3_free(w->aScratch);
    sqlite3_free(w->aCode);
    sqlite3_free(w);
    return rc;
}

// ---------------------------------------------------------------------------
// Rebuild
// ---------------------------------------------------------------------------

namespace {

int markFlat(Vec1Table* pTab, i64 iFirst, i64 iLast) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_MARK_FLAT, &p);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int64(p, 1, iFirst);
    sqlite3_bind_int64(p, 2, iLast);
    // The result of the step can be ignored because sqlite3_reset reports the same failure.
    sqlite3_step(p);
    rc = sqlite3_reset(p);
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

int setBucket(Vec1Table* pTab, i64 iRowid, int bucket) {
    sqlite3_stmt* p = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_SET_BUCKET, &p);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int(p, 1, bucket);
    sqlite3_bind_int64(p, 2, iRowid);
    sqlite3_step(p);
    rc = sqlite3_reset(p);
    if (rc != SQLITE_OK) vec1SetDbError(pTab);
    return rc;
}

constexpr int kBatchRows = 1000;

// One job of a batch rebuild: rows copied out of T_base, quantised by any
// thread, added to the writer by the rebuilding thread.
struct QuantizeBatch {
    Vec1Writer* w = nullptr;
    const Vec1Model* mod = nullptr;
    int n = 0;
    int nElem = 0;
    int szCode = 0;
    i64 aRowid[kBatchRows];
    // Filled by quantizeJob and read by quantizeJobFinish; the entries have no meaning before the
    // job has run.
    int aBucket[kBatchRows];
    float* aScratch = nullptr;
    float* aVec = nullptr;
    u8* aCode = nullptr;
    Vec1Buffer meta;  // each row's values in column order, generic encoding
};

// Also serves batches whose buffers were only partly allocated, since their pointers start as
// null. The destructor is called by hand because the object was placed in memory from
// sqlite3_malloc64.
void freeBatch(QuantizeBatch* b) {
    if (!b) return;
    sqlite3_free(b->aScratch);
    sqlite3_free(b->aVec);
    sqlite3_free(b->aCode);
    vec1BufferFree(&b->meta);
    b->~QuantizeBatch();
    sqlite3_free(b);
}

QuantizeBatch* newBatch(Vec1Writer* w) {
    const Vec1Model* mod = &w->pTab->mod;
    auto* b = static_cast<QuantizeBatch*>(sqlite3_malloc64(sizeof(QuantizeBatch)));
    if (!b) return nullptr;
    new (b) QuantizeBatch();
    b->w = w;
    b->mod = mod;
    b->nElem = static_cast<int>(mod->hdr.nElem);
    b->szCode = vec1CodeBytes(mod);
    const i64 nScratch = std::max<i64>(b->nElem, static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem) + 1;
    // Each batch has its own scratch, so several jobs can quantise at once while sharing only the
    // model, which they read.
    b->aScratch = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(nScratch)));
    b->aVec = static_cast<float*>(sqlite3_malloc64(sizeof(float) * static_cast<u64>(kBatchRows) * b->nElem + 4));
    b->aCode = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(kBatchRows) * b->szCode + 1));
    if (!b->aScratch || !b->aVec || !b->aCode) {
        freeBatch(b);
        return nullptr;
    }
    // The scratch must start zeroed so that a partial last sub-vector is padded with zeros.
    std::memset(b->aScratch, 0, sizeof(float) * static_cast<size_t>(nScratch));
    return b;
}

// Touches neither the database nor the writer, only the model and the batch's own buffers, which
// is what lets it run on another thread.
void quantizeJob(void* ctx) {
    auto* b = static_cast<QuantizeBatch*>(ctx);
    for (int i = 0; i < b->n; i++) {
        vec1QuantizeVector(b->mod, b->aScratch, b->aVec + static_cast<i64>(i) * b->nElem, &b->aBucket[i],
                           b->aCode + static_cast<i64>(i) * b->szCode);
    }
}

// Moves a quantised batch into the bucket builders and frees it, whether or not rc already holds
// an error. It changes shared builders and runs SQL, so it belongs on the rebuilding thread.
int quantizeJobFinish(void* ctx, int rc) {
    auto* b = static_cast<QuantizeBatch*>(ctx);
    Vec1Writer* w = b->w;
    Vec1Table* pTab = w->pTab;
    const bool codes = vec1ModelHasCodes(b->mod);
    const u8* m = b->meta.p;
    const u8* mEnd = b->meta.p + b->meta.n;
    for (int i = 0; rc == SQLITE_OK && i < b->n; i++) {
        const int bucket = b->aBucket[i];
        if (bucket < 0 || bucket >= w->nBuilder) {
            rc = SQLITE_CORRUPT_VTAB;
            break;
        }
        Vec1BucketListBuilder* lb = &w->aBuilder[bucket];
        const u8* payload = codes ? b->aCode + static_cast<i64>(i) * b->szCode
                                  : reinterpret_cast<const u8*>(b->aVec + static_cast<i64>(i) * b->nElem);
        rc = vec1ListBuilderAdd(lb, b->aRowid[i], payload);
        // Without codes the chosen bucket is also written back for the row; for models with codes
        // this step is skipped.
        if (rc == SQLITE_OK && !codes) rc = setBucket(pTab, b->aRowid[i], bucket);
        for (int c = 0; rc == SQLITE_OK && c < pTab->nMeta; c++) {
            // The cursor m runs through the values row by row, in the order in which
            // vec1RebuildIndex appended them. With two columns, row 3 starts at the seventh value,
            // so skipping one value would shift all later ones.
            const int sz = vec1MetaEncodedSize(m, mEnd);
            if (sz == 0) rc = SQLITE_CORRUPT_VTAB;
            else rc = vec1MetaColAppendEncoded(&lb->aMeta[c], m, sz);
            m += sz;
        }
    }
    freeBatch(b);
    return rc;
}

}  // namespace

// Scans the base table and fills a fresh set of lists by one of two routes. Flat models add each
// row directly and mark the base rows in groups; all others collect rows into batches that are
// quantised as jobs. Both routes end in vec1WriterFinish, which writes the lists only if no step
// failed.
int vec1RebuildIndex(Vec1Table* pTab) {
    const Vec1Model* mod = &pTab->mod;
    // Flat means that an index exists but has neither codes nor buckets, so its lists hold the raw
    // vectors.
    const bool flat = vec1ModelHasIndex(mod) && mod->hdr.codesize == 0 && mod->hdr.nBucket == 0;
    Vec1Writer* w = nullptr;
    int rc = vec1WriterAlloc(pTab, 1, &w);
    sqlite3_stmt* pScan = nullptr;
    if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_SCAN_BASE, &pScan);
    const i64 nByte = 4 * static_cast<i64>(pTab->nElem);
    float* aVec = flat ? static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nByte) + 4)) : nullptr;
    if (rc == SQLITE_OK && flat && !aVec) rc = SQLITE_NOMEM;
    // Coded and bucketed layouts are quantised in batches, on worker threads
    // when the connection allows more than one.
    Vec1JobQueue* pool = nullptr;
    const int nThread = pTab->pShared ? pTab->pShared->nThread : 1;
    if (rc == SQLITE_OK && !flat && nThread >= 2) {
        // The rebuilding thread counts towards nThread, so a setting of 4 creates 3 workers. With
        // a setting of 1 the pool stays null.
        pool = vec1JobQueueNew(nThread - 1);
        if (!pool) rc = SQLITE_NOMEM;
    }
    QuantizeBatch* batch = nullptr;
    // Starts at the smallest possible rowid so that the first marked range also takes in negative
    // rowids.
    i64 iFirstUnmarked = std::numeric_limits<i64>::min();
    int nSinceMark = 0;
    while (rc == SQLITE_OK && sqlite3_step(pScan) == SQLITE_ROW) {
        const i64 iRowid = sqlite3_column_int64(pScan, 0);
        const int n = sqlite3_column_bytes(pScan, 1);
        // The type is tested as well as the length, so a text value of the right size is refused
        // too.
        if (sqlite3_column_type(pScan, 1) != SQLITE_BLOB || n != nByte) {
            vec1SetError(pTab, "vec1: unexpected vector size in %q_base: %d", pTab->zName, n);
            rc = SQLITE_ERROR;
            break;
        }
        if (!flat) {
            if (!batch && !(batch = newBatch(w))) {
                rc = SQLITE_NOMEM;
                break;
            }
            const int i = batch->n;
            batch->aRowid[i] = iRowid;
            // Column data is valid only until the next step, so the vector, like the values after
            // it, is copied before the scan moves on.
            std::memcpy(batch->aVec + static_cast<i64>(i) * pTab->nElem, sqlite3_column_blob(pScan, 1), static_cast<size_t>(n));
            for (int c = 0; rc == SQLITE_OK && c < pTab->nMeta; c++) {
                rc = vec1AppendMetaValue(&batch->meta, sqlite3_column_value(pScan, 2 + c));
            }
            if (rc != SQLITE_OK) break;
            if (++batch->n == kBatchRows) {
                QuantizeBatch* full = batch;
                // Ownership goes to the job here. Clearing the pointer first keeps the clean-up
                // after the loop from touching the batch again, and makes the next row start a new
                // one.
                batch = nullptr;
                rc = vec1JobQueueAddJob(pool, quantizeJob, quantizeJobFinish, full);
            }
            continue;
        }
        std::memcpy(aVec, sqlite3_column_blob(pScan, 1), static_cast<size_t>(n));
        // -1 asks vec1WriterVector to work out the bucket; with rc still SQLITE_OK it is then a
        // valid index into aBuilder.
        int bucket = -1;
        rc = vec1WriterVector(w, iRowid, aVec, &bucket);
        for (int i = 0; rc == SQLITE_OK && i < pTab->nMeta; i++) {
            rc = vec1MetaColAppend(&w->aBuilder[bucket].aMeta[i], sqlite3_column_value(pScan, 2 + i));
        }
        if (rc != SQLITE_OK) break;
        // T_base is rewritten only after the row's values were copied out.
        if (++nSinceMark == 64) {
            // Marks the rows added since the last mark. With rowids 1 to 100 the first call ends
            // at 64 and the next range begins at 65, which relies on the scan delivering rowids in
            // ascending order.
            rc = markFlat(pTab, iFirstUnmarked, iRowid);
            iFirstUnmarked = iRowid + 1;
            nSinceMark = 0;
        }
    }
    if (batch) {
        // Sends off the last, partly filled batch: 2500 rows make two full batches and one of 500.
        // After an error the batch was never queued and is freed here instead.
        if (rc == SQLITE_OK && batch->n > 0) {
            rc = vec1JobQueueAddJob(pool, quantizeJob, quantizeJobFinish, batch);
        } else {
            freeBatch(batch);
        }
        batch = nullptr;
    }
    // Reached after errors too. The jobs have to end before the writer does, because their finish
    // step still adds entries to its builders.
    rc = vec1JobQueueFinishJobs(pool, rc);
    vec1JobQueueFree(pool);
    if (pScan) {
        // A failed step ends the loop just as the last row does; only the reset tells the two
        // apart.
        int rc2 = sqlite3_reset(pScan);
        if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
            rc = rc2;
            vec1SetDbError(pTab);
        }
    }
    // Marks the rows left over after the last full group of 64, once the scan has been reset.
    if (rc == SQLITE_OK && flat && nSinceMark > 0) rc = markFlat(pTab, iFirstUnmarked, std::numeric_limits<i64>::max());
    sqlite3_free(aVec);
    return vec1WriterFinish(w, rc);
}

// Walks the stored lists, writes each live raw vector back to its base row, and deletes a list
// once all its vectors are back. An error ends the walk with the lists handled so far already
// changed, so undoing them is left to the surrounding transaction.
int vec1FlatToNone(Vec1Table* pTab) {
    sqlite3_stmt* pScan = nullptr;
    sqlite3_stmt* pSet = nullptr;
    sqlite3_stmt* pDel = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_SCAN_IDX, &pScan);
    if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_SET_VECTOR, &pSet);
    if (rc == SQLITE_OK) rc = vec1GetStmt(pTab, VEC1_STMT_DELETE_IDX, &pDel);
    const i64 S = 4 * static_cast<i64>(pTab->nElem);
    while (rc == SQLITE_OK && sqlite3_step(pScan) == SQLITE_ROW) {
        const u8* blob = static_cast<const u8*>(sqlite3_column_blob(pScan, 0));
        const i64 n = sqlite3_column_bytes(pScan, 0);
        const i64 iList = sqlite3_column_int64(pScan, 2);
        // The size is checked before the header is trusted, since the count read from it drives
        // all the offsets below.
        if (vec1CheckIdxSize(pTab, blob, n)) {
            rc = SQLITE_CORRUPT_VTAB;
            break;
        }
        const i64 count = vec1GetU32(blob + 4);
        const int W = (blob[3] & 1) ? 8 : 4;
        // Rowids begin after the 12-byte header and the vectors follow them. With 10 entries of
        // 4-byte rowids the vectors start at byte 52; at 3 floats each, entry 2 is at byte 76.
        const u8* payload = blob + 12 + count * W;
        for (i64 e = 0; rc == SQLITE_OK && e < count; e++) {
            const u8* r = blob + 12 + e * W;
            i64 iRowid = W == 4 ? static_cast<i64>(vec1GetU32(r)) : static_cast<i64>(vec1GetU64(r));
            // A deleted entry keeps its place but carries a marker rowid, all ones at 4 bytes and
            // zero at 8, so there is no base row to restore.
            if ((W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0)) continue;
            sqlite3_bind_blob64(pSet, 1, payload + e * S, static_cast<u64>(S), SQLITE_TRANSIENT);
            sqlite3_bind_int64(pSet, 2, iRowid);
            sqlite3_step(pSet);
            rc = sqlite3_reset(pSet);
        }
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(pDel, 1, iList);
            sqlite3_step(pDel);
            rc = sqlite3_reset(pDel);
        }
        if (rc != SQLITE_OK) vec1SetDbError(pTab);
    }
    if (pScan) {
        int rc2 = sqlite3_reset(pScan);
        if (rc == SQLITE_OK) rc = rc2;
    }
    return rc;
}

int vec1RebuildCheckRows(Vec1Table* pTab, int nElem, bool bRawLists, bool bIndexAfter) {
    // Rows whose vector the move back will restore from a list; sorted, 8 bytes a row.
    std::vector<i64> inLists;
    int rc = SQLITE_OK;
    // The sizes of all raw lists are checked here even when no index follows; the rowids are
    // gathered only for the check of base rows below.
    if (bRawLists) {
        sqlite3_stmt* pScan = nullptr;
        rc = vec1GetStmt(pTab, VEC1_STMT_SCAN_IDX, &pScan);
        while (rc == SQLITE_OK && sqlite3_step(pScan) == SQLITE_ROW) {
            const u8* blob = static_cast<const u8*>(sqlite3_column_blob(pScan, 0));
            const i64 n = sqlite3_column_bytes(pScan, 0);
            if (vec1CheckIdxSize(pTab, blob, n)) {
                rc = SQLITE_CORRUPT_VTAB;
                break;
            }
            const i64 count = vec1GetU32(blob + 4);
            const int W = (blob[3] & 1) ? 8 : 4;
            for (i64 e = 0; bIndexAfter && e < count; e++) {
                const u8* r = blob + 12 + e * W;
                const i64 iRowid = W == 4 ? static_cast<i64>(vec1GetU32(r)) : static_cast<i64>(vec1GetU64(r));
                if ((W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0)) continue;
                inLists.push_back(iRowid);
            }
        }
        if (pScan) {
            int rc2 = sqlite3_reset(pScan);
            if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
                rc = rc2;
                vec1SetDbError(pTab);
            }
        }
    }
    if (rc != SQLITE_OK || !bIndexAfter) return rc;
    // The binary search further down needs sorted input.
    std::sort(inLists.begin(), inLists.end());
    // Only the rows of another size come back, without their vectors.
    char* zSql = sqlite3_mprintf(
        "SELECT id, length(vector) FROM %Q.'%q_base' WHERE typeof(vector) <> 'blob' OR length(vector) <> ? ORDER BY 1",
        pTab->zDb, pTab->zName);
    if (!zSql) return SQLITE_NOMEM;
    sqlite3_stmt* p = nullptr;
    rc = sqlite3_prepare_v2(pTab->db, zSql, -1, &p, nullptr);
    sqlite3_free(zSql);
    if (rc != SQLITE_OK) {
        vec1SetDbError(pTab);
        return rc;
    }
    // For nElem = 3 the expected length is 12 bytes. A NULL vector is selected by the typeof test,
    // as comparing its length would yield NULL.
    sqlite3_bind_int64(p, 1, 4 * static_cast<i64>(nElem));
    while (sqlite3_step(p) == SQLITE_ROW) {
        // A row whose vector sits in a list is no error, because the move back will fill it in.
        if (std::binary_search(inLists.begin(), inLists.end(), sqlite3_column_int64(p, 0))) continue;
        vec1SetError(pTab, "vec1: unexpected vector size in %q_base: %d", pTab->zName, sqlite3_column_int(p, 1));
        rc = SQLITE_ERROR;
        break;
    }
    int rc2 = sqlite3_finalize(p);
    if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
        rc = rc2;
        vec1SetDbError(pTab);
    }
    return rc;
}

int vec1InterpretInteger(Vec1Table* pTab, sqlite3_value* v, const char* zCmd, i64* pOut) {
    // The numeric type also accepts text that looks like an integer, such as '4096'. The result is
    // 0 or 1 and not an SQLite code, and pOut is written only on success.
    if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
        i64 x = sqlite3_value_int64(v);
        if (x >= VEC1_MIN_BLOCKSIZE && x <= VEC1_MAX_BLOCKSIZE) {
            *pOut = x;
            return 0;
        }
    }
    vec1SetError(pTab, "'%s' requires an integer value between %lld and %lld", zCmd,
                 static_cast<i64>(VEC1_MIN_BLOCKSIZE), static_cast<i64>(VEC1_MAX_BLOCKSIZE));
    return 1;
}

int vec1FixVectorSize(Vec1Table* pTab, int nByte) {
    // At least two floats are required: 8 bytes pass as dimension 2, while 4 and 10 bytes are
    // refused.
    if (nByte % 4 != 0 || nByte < 8 || nByte > 4 * VEC1_MAX_DIMENSION) {
        vec1SetError(pTab, "invalid vector size: %d bytes", nByte);
        return SQLITE_ERROR;
    }
    int rc = vec1WriteConfigI64(pTab, VEC1_CONFIG_DIMENSION, nByte / 4);
    // The table in memory changes only after the stored setting was written, so a failed write
    // leaves nElem as it was.
    if (rc == SQLITE_OK) pTab->nElem = nByte / 4;
    return rc;
}

// ---------------------------------------------------------------------------
// Finding and deleting a rowid's entry
// ---------------------------------------------------------------------------

void vec1LocationClose(Vec1Location* loc) {
    // Resetting the location afterwards means a second close does nothing.
    if (loc->pBlob) sqlite3_blob_close(loc->pBlob);
    *loc = Vec1Location{};
}

// Looks in the pending builder first, then in the stored lists. SQLITE_OK does not mean found:
// success sets either pBuilder or pBlob, and with neither set the rowid has no entry. An open
// pBlob belongs to the caller, who must release it with vec1LocationClose.
int vec1FindByRowid(Vec1Table* pTab, int iBucket, int bWrite, i64 iRowid, Vec1Location* loc) {
    *loc = Vec1Location{};
    i64 iSkipList = 0;
    Vec1Writer* w = pTab->pWriter;
    if (w && iBucket >= 0 && iBucket < w->nBuilder && w->aBuilder[iBucket].bInit) {
        Vec1BucketListBuilder* b = &w->aBuilder[iBucket];
        const i64 n = vec1BuilderCount(b);
        for (i64 e = 0; e < n; e++) {
            // Slots of deleted entries hold the marker value for their width and must not match a
            // rowid that happens to equal it.
            if (vec1BuilderRowid(b, e) == iRowid && !(b->szRowid == 8 && iRowid == 0) &&
                !(b->szRowid == 4 && iRowid == 0xFFFFFFFFLL)) {
                loc->pBuilder = b;
                loc->iEntry = e;
                loc->nEntry = n;
                loc->nTomb = b->nTomb;
                loc->szRowid = b->szRowid;
                return SQLITE_OK;
            }
        }
        // A stored list this builder reopened is superseded by the builder.
        iSkipList = b->iListId;
    }
    sqlite3_stmt* pFind = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_FIND_IDX, &pFind);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int(pFind, 1, iBucket);
    sqlite3_bind_int64(pFind, 2, iRowid);
    Vec1Buffer ids;
    while (rc == SQLITE_OK && sqlite3_step(pFind) == SQLITE_ROW) {
        // The candidate ids are collected first so that the lookup statement is reset before any
        // list is opened.
        i64 id = sqlite3_column_int64(pFind, 0);
        if (id != iSkipList) rc = vec1BufferAppend(&ids, &id, sizeof id);
    }
    int rc2 = sqlite3_reset(pFind);
    if (rc == SQLITE_OK) rc = rc2;
    Vec1Buffer rowids;
    for (i64 k = 0; rc == SQLITE_OK && k < ids.n / static_cast<i64>(sizeof(i64)); k++) {
        i64 id;
        std::memcpy(&id, ids.p + k * sizeof(i64), sizeof id);
        sqlite3_blob* pBlob = nullptr;
        rc = sqlite3_blob_open(pTab->db, pTab->zDb, pTab->zIdxTab, "val", id, bWrite, &pBlob);
        if (rc != SQLITE_OK) {
            vec1SetDbError(pTab);
            sqlite3_blob_close(pBlob);
            break;
        }
        u8 hdr[12];
        const i64 nBlob = sqlite3_blob_bytes(pBlob);
        // The size computed from the header must equal the blob's real size, which keeps the reads
        // below within the blob.
        if (nBlob < 12 || sqlite3_blob_read(pBlob, hdr, 12, 0) != SQLITE_OK ||
            vec1ExpectedIdxSize(pTab, hdr, 12) != nBlob) {
            sqlite3_blob_close(pBlob);
            rc = SQLITE_CORRUPT_VTAB;
            break;
        }
        const i64 count = vec1GetU32(hdr + 4);
        const int W = (hdr[3] & 1) ? 8 : 4;
        // Only the length is reset, so the buffer's memory is reused from list to list.
        rowids.n = 0;
        rc = vec1BufferGrow(&rowids, count * W);
        if (rc == SQLITE_OK) rc = sqlite3_blob_read(pBlob, rowids.p, static_cast<int>(count * W), 12);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(pBlob);
            break;
        }
        // The marker depends on the width: rowid 0 can be found in a 4-byte list but never in an
        // 8-byte one.
        const bool isTomb = (W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0);
        for (i64 e = 0; !isTomb && e < count; e++) {
            const u8* r = rowids.p + e * W;
            i64 v = W == 4 ? static_cast<i64>(vec1GetU32(r)) : static_cast<i64>(vec1GetU64(r));
            if (v == iRowid) {
                // The handle stays open on purpose and is passed on through loc, so that the
                // caller can write to the entry.
                loc->pBlob = pBlob;
                loc->iListId = id;
                loc->iEntry = e;
                loc->nEntry = count;
                loc->nTomb = vec1GetU32(hdr + 8);
                loc->szRowid = W;
                vec1BufferFree(&ids);
                vec1BufferFree(&rowids);
                return SQLITE_OK;
            }
        }
        sqlite3_blob_close(pBlob);
    }
    vec1BufferFree(&ids);
    vec1BufferFree(&rowids);
    return rc;
}

int vec1DeleteEntry(Vec1Table* pTab, int iBucket, i64 iRowid) {
    Vec1Location loc;
    int rc = vec1FindByRowid(pTab, iBucket, 1, iRowid, &loc);
    if (rc != SQLITE_OK) return rc;
    // The caller names the bucket the row should be in, so finding no entry means that table and
    // lists disagree.
    if (!loc.pBuilder && !loc.pBlob) return SQLITE_CORRUPT_VTAB;
    // Marking is cheap but leaves dead entries, so it stops at a fifth of the list. With 100
    // entries, 19 earlier deletions still allow a mark and 20 lead to a rewrite; below 5 entries
    // the limit is 0 and the list is rewritten at once.
    const bool tombstone = loc.nTomb < static_cast<u32>(loc.nEntry / 5);
    if (loc.pBuilder) {
        Vec1BucketListBuilder* b = loc.pBuilder;
        if (tombstone) {
            // Only the rowid slot is overwritten; the payload stays where it is so that the other
            // entries keep their positions.
            u8* slot = b->bufRowid.p + loc.iEntry * b->szRowid;
            if (b->szRowid == 4) vec1PutU32(slot, 0xFFFFFFFFu);
            else vec1PutU64(slot, 0);
            b->nTomb++;
            return SQLITE_OK;
        }
        return vec1ListBuilderCompress(b, iRowid);
    }
    if (tombstone) {
        u8 slot[8];
        if (loc.szRowid == 4) vec1PutU32(slot, 0xFFFFFFFFu);
        else vec1PutU64(slot, 0);
        u8 cnt[4];
        vec1PutU32(cnt, loc.nTomb + 1);
        // The slot is found behind the header: entry 3 with 8-byte rowids is at byte 36. The
        // deletion count at byte 8 has to follow, as later deletions decide by it.
        rc = sqlite3_blob_write(loc.pBlob, slot, loc.szRowid, static_cast<int>(12 + loc.szRowid * loc.iEntry));
        if (rc == SQLITE_OK) rc = sqlite3_blob_write(loc.pBlob, cnt, 4, 8);
        vec1LocationClose(&loc);
        return rc;
    }
    // Rewrite the list without the rowid and without its tombstones.
    const int n = sqlite3_blob_bytes(loc.pBlob);
    u8* blob = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(n) + 1));
    if (!blob) rc = SQLITE_NOMEM;
    if (rc == SQLITE_OK) rc = sqlite3_blob_read(loc.pBlob, blob, n, 0);
    // The list id is saved because closing the location clears it, and the handle is closed before
    // the flush rewrites the list.
    const i64 iList = loc.iListId;
    vec1LocationClose(&loc);
    Vec1BucketListBuilder b;
    if (rc == SQLITE_OK) rc = vec1ListBuilderInit(&b, pTab, iBucket);
    if (rc == SQLITE_OK) rc = vec1ListBuilderLoad(&b, iList, 0, 0, blob, n);
    if (rc == SQLITE_OK) rc = vec1ListBuilderCompress(&b, iRowid);
    if (rc == SQLITE_OK) rc = vec1ListBuilderFlush(&b);
    // Reached on failure as well; a builder that was never initialised is still in its default
    // state here.
    vec1ListBuilderFree(&b);
    sqlite3_free(blob);
    return rc;
}

}  // namespace tovrin::detail

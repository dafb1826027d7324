// The k-nearest-neighbour search over bucket lists, its result heap and the
// metadata filters evaluated on the lists beside them.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tovrin::detail {

// ---------------------------------------------------------------------------
// Query record
// ---------------------------------------------------------------------------

void vec1QueryFree(Vec1KnnQuery* q) {
    if (!q) return;
    for (int i = 0; i < q->nFilter; i++) sqlite3_free(q->aFilter[i].aVal);
    sqlite3_free(q->aFilter);
    // aTransform may be the same pointer as aVector, which must then be freed only once.
    if (q->aTransform != q->aVector) sqlite3_free(q->aTransform);
    sqlite3_free(q->aVector);
    sqlite3_free(q->aRemain);
    sqlite3_free(q->heap.a);
    // The destructor is called by hand because the storage goes back through sqlite3_free, not
    // delete.
    q->~Vec1KnnQuery();
    sqlite3_free(q);
}

// Called with one key and its numeric value. A null or unknown key is ignored, key case does not
// matter, and only an unusable K gives an error.
int vec1ParseQueryParamCb(void* ctx, const char* key, int, i64, const char*, char** pzErr, double rVal) {
    auto* q = static_cast<Vec1KnnQuery*>(ctx);
    if (!key) return SQLITE_OK;
    const u32 nBucket = q->pTab->mod.hdr.nBucket;
    if (sqlite3_stricmp(key, "k") == 0) {
        // 2^63 and beyond, and non-finite values, have no 64-bit K.
        if (!std::isfinite(rVal) || rVal >= 9223372036854775808.0 || rVal < -9223372036854775808.0) {
            *pzErr = sqlite3_mprintf("vec1: K must be greater than 0 (have %g)", rVal);
            return SQLITE_ERROR;
        }
        // The range check above comes first because casting an out-of-range double to an integer
        // is undefined.
        q->K = static_cast<i64>(rVal);
    } else if (sqlite3_stricmp(key, "nprobe") == 0) {
        // Without buckets there is a single scan, so the value given does not matter.
        if (nBucket == 0) {
            q->nProbe = 1;
        } else {
            // From 1 up the value is a number of buckets, below 1 a share of them. With 200
            // buckets, 12.7 gives 12, 0.25 gives 50, 0.001 is raised to 1 and 500 is cut to 200.
            double x = rVal >= 1.0 ? std::trunc(rVal) : std::trunc(rVal * nBucket);
            // Written as a negation so that NaN also becomes 1.
            if (!(x >= 1.0)) x = 1.0;
            if (x > nBucket) x = nBucket;
            q->nProbe = static_cast<int>(x);
        }
    } else if (sqlite3_stricmp(key, "nprobe_slack") == 0) {
        q->fSlack = rVal;
    } else if (sqlite3_stricmp(key, "streaming") == 0) {
        // The value is truncated first, so 0.5 counts as off.
        q->bStreaming = std::trunc(rVal) != 0.0 ? 1 : 0;
    }
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Result heap
// ---------------------------------------------------------------------------

namespace {

// Makes room for nMin items in total, doubling from 64. A non-streaming heap never holds more than
// K items, so its size is cut to K: for K = 100 the step from 64 goes to 100, not 128. A streaming
// heap also stores its overflow and may pass K. On failure the old array stays in place.
int heapGrow(Vec1Heap* h, i64 nMin) {
    if (nMin <= h->nAlloc) return SQLITE_OK;
    i64 n = h->nAlloc ? h->nAlloc : 64;
    while (n < nMin) {
        if (n > (static_cast<i64>(1) << 40)) return SQLITE_NOMEM;
        n *= 2;
    }
    if (!h->bStreaming && n > h->K) n = std::max(h->K, nMin);
    auto* a = static_cast<Vec1HeapItem*>(sqlite3_realloc64(h->a, static_cast<u64>(n) * sizeof(Vec1HeapItem)));
    if (!a) return SQLITE_NOMEM;
    h->a = a;
    h->nAlloc = n;
    return SQLITE_OK;
}

// Restores the max-heap after the item at i got smaller. The bound is K, not n: only the first K
// items form the heap and whatever follows is overflow, so call this only when at least K items
// are present.
void bubbleDown(Vec1Heap* h, i64 i) {
    const i64 K = h->K;
    for (;;) {
        i64 largest = i, l = 2 * i + 1, r = 2 * i + 2;
        if (l < K && h->a[l].fDist > h->a[largest].fDist) largest = l;
        if (r < K && h->a[r].fDist > h->a[largest].fDist) largest = r;
        if (largest == i) return;
        std::swap(h->a[i], h->a[largest]);
        i = largest;
    }
}

}  // namespace

// Keeps the K nearest items as a max-heap with the farthest at the root. Until K items are present
// each one is taken. After that a nearer item replaces the root, and the loser is dropped or, when
// streaming, kept behind the heap. A failed allocation is also recorded in h->rc, so scan loops
// may ignore the return value.
int vec1HeapInsert(Vec1Heap* h, i64 iRowid, double d) {
    if (h->K <= 0) return SQLITE_OK;
    if (h->n < h->K) {
        if (heapGrow(h, h->n + 1) != SQLITE_OK) {
            h->rc = SQLITE_NOMEM;
            return SQLITE_NOMEM;
        }
        i64 i = h->n++;
        h->a[i] = {iRowid, d};
        while (i > 0) {
            i64 parent = (i - 1) / 2;
            // Moves the new item up until its parent is farther. Equal distances swap too, which
            // keeps the heap valid.
            if (h->a[parent].fDist > h->a[i].fDist) break;
            std::swap(h->a[parent], h->a[i]);
            i = parent;
        }
        return SQLITE_OK;
    }
    if (!h->bStreaming) {
        if (d < h->a[0].fDist) {
            h->a[0] = {iRowid, d};
            bubbleDown(h, 0);
            // Scans use fWorst to skip hopeless candidates early. It is lowered only here, so it
            // keeps its starting value while the heap fills and throughout a streaming query,
            // where each candidate has to be kept.
            h->fWorst = h->a[0].fDist;
        }
        return SQLITE_OK;
    }
    if (heapGrow(h, h->n + 1) != SQLITE_OK) {
        h->rc = SQLITE_NOMEM;
        return SQLITE_NOMEM;
    }
    // The new item goes into the overflow slot and changes places with the root if it is nearer.
    // With K = 2 and distances 5, 3, inserting 4 gives 4, 3 and an overflow of 5. So no overflow
    // item is nearer than the root.
    h->a[h->n] = {iRowid, d};
    if (d < h->a[0].fDist) {
        std::swap(h->a[0], h->a[h->n]);
        bubbleDown(h, 0);
    }
    h->n++;
    return SQLITE_OK;
}

namespace {

// Sorts ascending by distance. The right half is taken only when strictly nearer, so equal
// distances keep their order. tmp must hold n items and is shared by all levels of the recursion.
void mergeSort(Vec1HeapItem* a, Vec1HeapItem* tmp, i64 n) {
    if (n < 2) return;
    const i64 m = n / 2;
    mergeSort(a, tmp, m);
    mergeSort(a + m, tmp, n - m);
    i64 i = 0, j = m, k = 0;
    while (i < m && j < n) tmp[k++] = a[j].fDist < a[i].fDist ? a[j++] : a[i++];
    while (i < m) tmp[k++] = a[i++];
    while (j < n) tmp[k++] = a[j++];
    std::memcpy(a, tmp, sizeof(Vec1HeapItem) * static_cast<size_t>(n));
}

}  // namespace

// Sorts only the n items given, so a caller can leave overflow behind them alone. It destroys the
// heap order, and inserting again needs a rebuild, as in vec1KnnContinue.
int vec1AnnResultSort(Vec1HeapItem* a, i64 n) {
    if (n < 2) return SQLITE_OK;
    auto* tmp = static_cast<Vec1HeapItem*>(sqlite3_malloc64(sizeof(Vec1HeapItem) * static_cast<u64>(n)));
    if (!tmp) return SQLITE_NOMEM;
    mergeSort(a, tmp, n);
    sqlite3_free(tmp);
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

namespace {

void bucketMergeSort(Vec1BucketDist* a, Vec1BucketDist* tmp, int n) {
    if (n < 2) return;
    const int m = n / 2;
    bucketMergeSort(a, tmp, m);
    bucketMergeSort(a + m, tmp, n - m);
    int i = 0, j = m, k = 0;
    while (i < m && j < n) tmp[k++] = a[j].fDist < a[i].fDist ? a[j++] : a[i++];
    while (i < m) tmp[k++] = a[i++];
    while (j < n) tmp[k++] = a[j++];
    std::memcpy(a, tmp, sizeof(Vec1BucketDist) * static_cast<size_t>(n));
}

}  // namespace

// For k below n, moves the k nearest buckets to the front and sorts just those. The rest follow in
// no particular order, which is cheaper than sorting every bucket when few are probed.
int vec1SelectBuckets(Vec1BucketDist* a, int n, int k) {
    if (k >= n) return SQLITE_OK;
    // Quickselect (Lomuto, last element as pivot) until the pivot lands on k.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const float pivot = a[hi].fDist;
        int store = lo;
        for (int i = lo; i < hi; i++) {
            // Entries nearer than the pivot gather in [lo, store), so the swap after the loop puts
            // the pivot in its final sorted position.
            if (a[i].fDist < pivot) std::swap(a[i], a[store++]);
        }
        std::swap(a[store], a[hi]);
        if (store == k) break;
        if (store < k) lo = store + 1;
        else hi = store - 1;
    }
    // The extra byte keeps the request above zero: for k = 0, sqlite3_malloc64 would return null,
    // which would look like a lack of memory.
    auto* tmp = static_cast<Vec1BucketDist*>(sqlite3_malloc64(sizeof(Vec1BucketDist) * static_cast<u64>(k) + 1));
    if (!tmp) return SQLITE_NOMEM;
    bucketMergeSort(a, tmp, k);
    sqlite3_free(tmp);
    return SQLITE_OK;
}

namespace {

// Measures the transformed query against each centroid. On success the array belongs to the
// caller; on failure *paOut is not written.
int findBuckets(Vec1KnnQuery* q, Vec1BucketDist** paOut) {
    Vec1Table* pTab = q->pTab;
    const Vec1Model* mod = &pTab->mod;
    const int nBucket = static_cast<int>(mod->hdr.nBucket);
    const int nElem = static_cast<int>(mod->hdr.nElem);
    auto* a = static_cast<Vec1BucketDist*>(sqlite3_malloc64(sizeof(Vec1BucketDist) * static_cast<u64>(nBucket)));
    if (!a) return SQLITE_NOMEM;
    for (int b = 0; b < nBucket; b++) {
        a[b] = {b, vec1L2Dist(q->aTransform, mod->aCentroid + static_cast<i64>(b) * nElem, nElem)};
    }
    int rc = vec1SelectBuckets(a, nBucket, q->nProbe);
    if (rc != SQLITE_OK) {
        sqlite3_free(a);
        return rc;
    }
    *paOut = a;
    return SQLITE_OK;
}

// Product-quantiser table: LUT[i][c] = squared distance of sub-vector i of
// x (zero past nElem) to centroid c of codebook i.
void buildPqLut(const Vec1Model* mod, const float* x, float* lut) {
    const int nc = mod->nCodeElem;
    for (u32 i = 0; i < mod->hdr.codesize; i++) {
        // Codebook i starts at float i * 256 * nc, so with nc = 4 codebook 2 starts at 2048. Its
        // 256 distances fill row i of the table.
        vec1Kernels().pqDistances(mod->aInterleaved + static_cast<i64>(i) * 256 * nc, x + static_cast<i64>(i) * nc, nc,
                                  lut + static_cast<i64>(i) * 256);
    }
}

// Bit-quantiser table: LUT[i][v] = sum over the bits j of v of +-w_j.
void buildBqLut(const Vec1Model* mod, const float* x, float* lut) {
    const int n = static_cast<int>(mod->hdr.nElem);
    // Each bit stands for +s or -s, with s chosen so that n such values form a vector of length
    // one.
    const float s = 1.0f / std::sqrt(static_cast<float>(n));
    auto at = [&](i64 k) { return k < n ? x[k] : 0.0f; };
    for (u32 i = 0; i < mod->hdr.codesize; i++) {
        float wt[8];
        for (int j = 0; j < 8; j++) {
            // With nCodeElem 8 a bit covers one element, otherwise two neighbours that share a
            // sign, so their values are added. Byte 1, bit 3 covers element 11 in the first case
            // and elements 22 and 23 in the second.
            wt[j] = mod->nCodeElem == 8 ? s * at(8 * i + j) : s * (at(16 * i + 2 * j) + at(16 * i + 2 * j + 1));
        }
        float* t = lut + static_cast<i64>(i) * 256;
        // Entry 0 has every bit clear, so each weight counts as negative. Setting bit j turns -w
        // into +w, which adds 2 * w.
        float base = 0;
        for (int j = 0; j < 8; j++) base -= wt[j];
        t[0] = base;
        for (int j = 0; j < 8; j++) {
            const int bit = 1 << j;
            // Doubles the filled part of the table for each bit, so an entry costs one addition.
            // For example t[5] is t[1] + 2 * wt[2], and t[1] was t[0] + 2 * wt[0].
            for (int v = 0; v < bit; v++) t[v + bit] = t[v] + 2 * wt[j];
        }
    }
}

// Builds the table for bucket iBucket into lut (marked valid by its size).
int buildLut(Vec1KnnQuery* q, int iBucket, Vec1Buffer* lut) {
    Vec1Table* pTab = q->pTab;
    const Vec1Model* mod = &pTab->mod;
    const int nElem = static_cast<int>(mod->hdr.nElem);
    // 256 floats of four bytes for each code byte: a code size of 8 needs 8192 bytes.
    const i64 nByte = 1024 * static_cast<i64>(mod->hdr.codesize);
    // The size stays zero until the table is complete, so a failure on the way never leaves a
    // table that looks valid.
    lut->n = 0;
    int rc = vec1BufferGrow(lut, nByte);
    if (rc != SQLITE_OK) return rc;
    // The scratch vector is zero past nElem, as the partial last sub-vector needs.
    float* x = pTab->aScratch;
    std::memcpy(x, q->aTransform, sizeof(float) * static_cast<size_t>(nElem));
    // Residual codes describe a vector's offset from its bucket's centroid, so the query is moved
    // by the same centroid. The table then fits this bucket only. A scan without a bucket passes
    // -1 and uses the query unmoved.
    if ((mod->hdr.flags & VEC1_MODEL_RESIDUAL) && mod->hdr.nBucket > 1 && iBucket >= 0) {
        const float* c = mod->aCentroid + static_cast<i64>(iBucket) * nElem;
        for (int i = 0; i < nElem; i++) x[i] -= c[i];
    }
    float* t = reinterpret_cast<float*>(lut->p);
    if (mod->hdr.flags & VEC1_MODEL_BITQUANT) {
        buildBqLut(mod, x, t);
        // Must be taken from the same shifted vector as the table, because scoreCodedList combines
        // the two.
        q->fLutNorm2 = vec1VectorNorm2(x, nElem);
    } else {
        buildPqLut(mod, x, t);
    }
    lut->n = nByte;
    return SQLITE_OK;
}

// Scores one coded list, 16 entries a block; sums run over the code bytes in
// order, so every machine gets the same single-precision estimate.
void scoreCodedList(Vec1KnnQuery* q, const u8* blob, i64 count, int W, const float* lut, const u8* bitmap) {
    const Vec1Model* mod = &q->pTab->mod;
    const bool bq = (mod->hdr.flags & VEC1_MODEL_BITQUANT) != 0;
    const int nCode = static_cast<int>(mod->hdr.codesize);
    const i64 S = vec1CodeBytes(mod);
    // A list is 12 header bytes, then count rowids of W bytes, then the code blocks.
    const u8* payload = blob + 12 + count * W;
    const double qn = q->fLutNorm2;
    for (i64 b0 = 0; b0 < count; b0 += 16) {
        const u8* blk = payload + (b0 / 16) * 16 * S;
        // In bit-quantised blocks 16 floats, one for each entry, stand before the codes.
        const u8* codes = bq ? blk + 64 : blk;
        float acc[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < nCode; i++) {
            const float* t = lut + static_cast<i64>(i) * 256;
            // Byte i of all 16 entries lies together, so one table row serves the whole inner
            // loop.
            const u8* c = codes + 16 * i;
            for (int j = 0; j < 16; j++) acc[j] += t[c[j]];
        }
        // The sums cover all 16 columns even in the last block, and this limit keeps its padding
        // out of the results. With 20 entries the second block yields four.
        const int nIn = static_cast<int>(std::min<i64>(16, count - b0));
        for (int j = 0; j < nIn; j++) {
            double d = acc[j];
            if (bq) {
                float R;
                // Copied, since the position within the blob need not be aligned for a float.
                std::memcpy(&R, blk + 4 * j, 4);
                // Expands the squared distance as R * R - 2 * R * acc + |x|^2, where acc estimates
                // the dot product with the entry's sign vector. With R = 2, acc = 1.5 and qn = 4
                // it gives (-3 + 2) * 2 + 4 = 2.
                d = static_cast<float>((-2.0 * acc[j] + R) * R + qn);
            }
            // The negated test also skips NaN. Testing the distance first avoids reading the
            // bitmap and rowid of most entries once fWorst is low.
            if (!(d < q->heap.fWorst)) continue;
            const i64 e = b0 + j;
            // A set bit means the entry was filtered out. Entry 10 is bit 2 of byte 1.
            if (bitmap && (bitmap[e / 8] >> (e % 8)) & 1) continue;
            const u8* r = blob + 12 + e * W;
            const i64 iRowid = W == 4 ? static_cast<i64>(vec1GetU32(r)) : static_cast<i64>(vec1GetU64(r));
            // These rowid values mark entries that are not results: all ones in the 4-byte form,
            // zero in the 8-byte form.
            if ((W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0)) continue;
            vec1HeapInsert(&q->heap, iRowid, d);
        }
    }
}

}  // namespace

namespace {

// True when the filter bitmap drops every one of the list's n entries.
bool everyEntryFiltered(const u8* bitmap, i64 n) {
    for (i64 i = 0; i < n / 8; i++)
        if (bitmap[i] != 0xFF) return false;
    // The last byte may be partly used, so only its low bits count. For n = 10 the first byte must
    // be 0xFF and the next must have its low two bits set. An empty list counts as fully filtered.
    const int rest = static_cast<int>(n % 8);
    return rest == 0 || (bitmap[n / 8] & ((1u << rest) - 1)) == ((1u << rest) - 1);
}

// The entry count of list iIdx as the metadata of its first filtered column records it.
int filteredEntryCount(Vec1Table* pTab, Vec1KnnQuery* q, i64 iIdx, Vec1Buffer* meta, i64* pn) {
    vec1ProfStart(pTab, VEC1_PROF_METAREAD);
    int rc = vec1ReadMeta(pTab, meta, iIdx, q->aFilter[0].iMeta);
    vec1ProfEnd(pTab, VEC1_PROF_METAREAD);
    // The metadata header keeps its entry count at offset 4, as the list blob does. The scan later
    // checks that both agree.
    if (rc == SQLITE_OK) *pn = vec1GetU32(meta->p + 4);
    return rc;
}

}  // namespace

// Scans the lists of one bucket, or all lists when iBucket is negative, and puts candidates into
// q->heap. The three buffers belong to the caller, so their memory and, where it still fits, the
// lookup table carry over from one bucket to the next.
int vec1DoKANNBucket(Vec1KnnQuery* q, int iBucket, Vec1Buffer* lut, Vec1Buffer* meta, Vec1Buffer* bitmap) {
    Vec1Table* pTab = q->pTab;
    const bool coded = vec1ModelHasCodes(&pTab->mod);
    // With filters the lists are walked by id and a list's blob is read only
    // when some entry passes: a narrow filter then costs its own lists.
    const bool filtered = q->nFilter > 0;
    sqlite3_stmt* pStmt = nullptr;
    sqlite3_stmt* pRead = nullptr;
    int rc = filtered ? vec1GetStmt(pTab, iBucket >= 0 ? VEC1_STMT_SCAN_BUCKET_IDS : VEC1_STMT_SCAN_IDX_IDS, &pStmt)
                      : vec1GetStmt(pTab, iBucket >= 0 ? VEC1_STMT_SCAN_BUCKET : VEC1_STMT_SCAN_IDX, &pStmt);
    if (rc == SQLITE_OK && filtered) rc = vec1GetStmt(pTab, VEC1_STMT_READ_IDX, &pRead);
    if (rc != SQLITE_OK) return rc;
    // Only the two bucket statements take a parameter.
    if (iBucket >= 0) sqlite3_bind_int(pStmt, 1, iBucket);
    // An empty lut asks for a new table. Callers set its size to zero when the old one no longer
    // fits the bucket.
    if (coded && lut->n == 0) {
        vec1ProfStart(pTab, VEC1_PROF_LUT);
        rc = buildLut(q, iBucket, lut);
        vec1ProfEnd(pTab, VEC1_PROF_LUT);
        if (rc != SQLITE_OK) return rc;
    }
    const i64 S = 4 * static_cast<i64>(pTab->nElem);
    Vec1Buffer payload;
    for (;;) {
        vec1ProfStart(pTab, VEC1_PROF_IDXREAD);
        const int step = sqlite3_step(pStmt);
        vec1ProfEnd(pTab, VEC1_PROF_IDXREAD);
        if (step != SQLITE_ROW) break;
        const u8* blob = nullptr;
        i64 n = 0;
        i64 count = 0;
        if (filtered) {
            const i64 iIdx = sqlite3_column_int64(pStmt, 0);
            rc = filteredEntryCount(pTab, q, iIdx, meta, &count);
            if (rc == SQLITE_OK) rc = vec1DoMetaFilters(pTab, q, iIdx, count, meta, bitmap);
            if (rc != SQLITE_OK) break;
            if (everyEntryFiltered(bitmap->p, count)) continue;
            // A statement that has been stepped must be reset before it takes a new binding. This
            // also ends the life of the blob read in the previous round.
            sqlite3_reset(pRead);
            sqlite3_bind_int64(pRead, 1, iIdx);
            vec1ProfStart(pTab, VEC1_PROF_IDXREAD);
            const int found = sqlite3_step(pRead);
            vec1ProfEnd(pTab, VEC1_PROF_IDXREAD);
            if (found != SQLITE_ROW) {
                // The reset returns the error of the failed step. If there was none, the scan
                // listed an id whose row cannot be found, which is reported as corruption.
                rc = sqlite3_reset(pRead);
                if (rc != SQLITE_OK) vec1SetDbError(pTab);
                else rc = SQLITE_CORRUPT_VTAB;
                break;
            }
            blob = static_cast<const u8*>(sqlite3_column_blob(pRead, 0));
            n = sqlite3_column_bytes(pRead, 0);
        } else {
            blob = static_cast<const u8*>(sqlite3_column_blob(pStmt, 0));
            n = sqlite3_column_bytes(pStmt, 0);
        }
        // The bitmap was sized from the metadata's count, so a list with a different count would
        // be tested against the wrong bits or beyond the end.
        if (vec1CheckIdxSize(pTab, blob, n) || (filtered && vec1GetU32(blob + 4) != count)) {
            rc = SQLITE_CORRUPT_VTAB;
            break;
        }
        count = vec1GetU32(blob + 4);
        // The lowest bit of header byte 3 selects 8-byte rowids.
        const int W = (blob[3] & 1) ? 8 : 4;
        vec1ProfStart(pTab, VEC1_PROF_PQSCAN);
        if (coded) {
            scoreCodedList(q, blob, count, W, reinterpret_cast<const float*>(lut->p), filtered ? bitmap->p : nullptr);
            vec1ProfEnd(pTab, VEC1_PROF_PQSCAN);
            continue;
        }
        // Read in place when float-aligned (as SQLite's buffers are); else copied once.
        const u8* vectors = blob + 12 + count * W;
        if (reinterpret_cast<std::uintptr_t>(vectors) % alignof(float) != 0) {
            // Keeps the allocation from an earlier list and only rewinds it.
            payload.n = 0;
            rc = vec1BufferAppend(&payload, vectors, count * S);
            // Appending zero bytes allocates nothing, so this makes sure payload.p is a real block
            // for an empty list too.
            if (rc == SQLITE_OK) rc = vec1BufferGrow(&payload, 4);
            vectors = payload.p;
        }
        for (i64 e = 0; rc == SQLITE_OK && e < count; e++) {
            if (filtered && (bitmap->p[e / 8] >> (e % 8)) & 1) continue;
            const u8* r = blob + 12 + e * W;
            const i64 iRowid = W == 4 ? static_cast<i64>(vec1GetU32(r)) : static_cast<i64>(vec1GetU64(r));
            if ((W == 4 && iRowid == 0xFFFFFFFFLL) || (W == 8 && iRowid == 0)) continue;
            const float* v = reinterpret_cast<const float*>(vectors + e * S);
            // Without codes the list holds the vectors themselves, so the distance is computed
            // from the original query vector rather than estimated from the transformed one. A
            // failed insert is kept in heap.rc and returned at the end.
            vec1HeapInsert(&q->heap, iRowid, vec1TableDist(pTab, q->aVector, v));
        }
        vec1ProfEnd(pTab, VEC1_PROF_PQSCAN);
        if (rc != SQLITE_OK) break;
    }
    vec1BufferFree(&payload);
    if (pRead) {
        int rc3 = sqlite3_reset(pRead);
        if (rc == SQLITE_OK && rc3 != SQLITE_OK) {
            rc = rc3;
            vec1SetDbError(pTab);
        }
    }
    // The loop ends on a step that gave no row, whether finished or failed. The reset tells which,
    // and an earlier error takes precedence over it.
    int rc2 = sqlite3_reset(pStmt);
    if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
        rc = rc2;
        vec1SetDbError(pTab);
    }
    return rc != SQLITE_OK ? rc : q->heap.rc;
}

// Runs the first search of a cursor: transform the query, rank the buckets, scan the nearest
// nProbe of them and sort the result. A streaming query also saves the unprobed buckets for
// vec1KnnContinue.
int vec1DoKANNQuery(Vec1Cursor* pCsr) {
    Vec1KnnQuery* q = pCsr->pQuery;
    Vec1Table* pTab = q->pTab;
    const Vec1Model* mod = &pTab->mod;
    vec1ProfStart(pTab, VEC1_PROF_INIT);
    // When both pointers are equal there is no transform and the query vector serves as it is.
    if (q->aTransform != q->aVector) vec1TransformInputVector(mod, q->aTransform, q->aVector);
    q->heap.K = q->K;
    q->heap.bStreaming = q->bStreaming;
    // Infinity lets every finite distance through until the heap has a farthest item to compare
    // with.
    q->heap.fWorst = std::numeric_limits<double>::infinity();
    // The heap starts small and doubles: K may be far larger than the table.
    int rc = heapGrow(&q->heap, std::min<i64>(q->K, 64));
    vec1ProfEnd(pTab, VEC1_PROF_INIT);
    if (rc != SQLITE_OK) return rc;

    Vec1BucketDist* aCoarse = nullptr;
    const int nBucket = static_cast<int>(mod->hdr.nBucket);
    if (nBucket > 0) {
        vec1ProfStart(pTab, VEC1_PROF_COARSE);
        rc = findBuckets(q, &aCoarse);
        vec1ProfEnd(pTab, VEC1_PROF_COARSE);
        if (rc != SQLITE_OK) return rc;
    }
    Vec1Buffer lut, meta, bitmap;
    const bool residual = (mod->hdr.flags & VEC1_MODEL_RESIDUAL) != 0;
    if (nBucket == 0) {
        rc = vec1DoKANNBucket(q, -1, &lut, &meta, &bitmap);
    } else {
        for (int o = 0; rc == SQLITE_OK && o < q->nProbe; o++) {
            if (q->fSlack > 0 && aCoarse[o].fDist > (1 + q->fSlack) * aCoarse[0].fDist) break;
            // A residual table depends on the bucket's centroid and must be rebuilt. Otherwise the
            // first table serves every bucket.
            if (residual) lut.n = 0;
            rc = vec1DoKANNBucket(q, aCoarse[o].iBucket, &lut, &meta, &bitmap);
        }
    }
    vec1BufferFree(&lut);
    vec1BufferFree(&meta);
    vec1BufferFree(&bitmap);
    if (rc == SQLITE_OK) {
        vec1ProfStart(pTab, VEC1_PROF_FINALSORT);
        i64 n = q->heap.n;
        if (q->bStreaming) {
            const int remaining = nBucket - q->nProbe;
            // Remembers how many candidates the first search found, but at least 16.
            // vec1KnnContinue probes again when the overflow falls to half of it or less, so an
            // empty overflow leads to a probe whenever buckets remain.
            q->nInitial = static_cast<int>(std::max<i64>(16, std::min<i64>(n, std::numeric_limits<int>::max())));
            if (remaining >= 1) {
                // Copied because aCoarse is freed below. The query owns the copy, which
                // vec1QueryFree releases.
                q->aRemain = static_cast<Vec1BucketDist*>(
                    sqlite3_malloc64(sizeof(Vec1BucketDist) * static_cast<u64>(remaining)));
                if (!q->aRemain) rc = SQLITE_NOMEM;
                else std::memcpy(q->aRemain, aCoarse + q->nProbe, sizeof(Vec1BucketDist) * static_cast<size_t>(remaining));
                q->nRemain = q->aRemain ? remaining : 0;
            }
            // Only the K items of the heap are sorted and returned. The overflow stays behind
            // them, starting at index nRow.
            n = std::min(n, q->K);
        }
        if (rc == SQLITE_OK) rc = vec1AnnResultSort(q->heap.a, n);
        pCsr->nRow = n;
        vec1ProfEnd(pTab, VEC1_PROF_FINALSORT);
    }
    sqlite3_free(aCoarse);
    return rc;
}

// Produces the next batch of a streaming query from the overflow and, when that runs low, from
// more buckets. A batch of zero rows means that nothing is left.
int vec1KnnContinue(Vec1Cursor* pCsr) {
    Vec1KnnQuery* q = pCsr->pQuery;
    const i64 a = pCsr->nRow;
    const i64 nOver = q->heap.n - a;
    // With nInitial = 40, an overflow of 20 still leads to a probe, while 21 does not.
    const bool probe = q->nRemain > 0 && q->nInitial / 2 >= nOver;
    // The returned batch is dropped before any further bucket is scanned: it
    // was sorted ascending, so its first item no longer is the heap's root,
    // and a new candidate nearer than it would push a returned row back into
    // the overflow and be lost itself.
    Vec1HeapItem* tmp = nullptr;
    if (nOver > 0) {
        // The overflow is copied out because the inserts below write to the same array from its
        // start.
        tmp = static_cast<Vec1HeapItem*>(sqlite3_malloc64(sizeof(Vec1HeapItem) * static_cast<u64>(nOver)));
        if (!tmp) return SQLITE_NOMEM;
        std::memcpy(tmp, q->heap.a + a, sizeof(Vec1HeapItem) * static_cast<size_t>(nOver));
    }
    q->heap.n = 0;
    q->heap.fWorst = std::numeric_limits<double>::infinity();
    for (i64 i = 0; i < nOver; i++) vec1HeapInsert(&q->heap, tmp[i].iRowid, tmp[i].fDist);
    sqlite3_free(tmp);
    // Checked once after the loop, since the inserts record a failure in the heap.
    if (q->heap.rc != SQLITE_OK) return q->heap.rc;
    int rc = SQLITE_OK;
    if (probe) {
        do {
            int best = 0;
            // The remaining buckets are unordered, so the nearest is found by a linear search.
            for (int i = 1; i < q->nRemain; i++) {
                if (q->aRemain[i].fDist < q->aRemain[best].fDist) best = i;
            }
            const int iBucket = q->aRemain[best].iBucket;
            // Fills the gap with the last bucket. Order does not matter here, and each bucket is
            // scanned at most once.
            q->aRemain[best] = q->aRemain[--q->nRemain];
            // A fresh, empty table each time makes the scan build one for this bucket.
            Vec1Buffer lut, meta, bitmap;
            rc = vec1DoKANNBucket(q, iBucket, &lut, &meta, &bitmap);
            vec1BufferFree(&lut);
            vec1BufferFree(&meta);
            vec1BufferFree(&bitmap);
        } while (rc == SQLITE_OK && q->nRemain > 0 && q->heap.n == 0);
        if (rc != SQLITE_OK) return rc;
    }
    const i64 nb = std::min(q->K, q->heap.n);
    rc = vec1AnnResultSort(q->heap.a, nb);
    pCsr->nRow = nb;
    pCsr->iRow = 0;
    return rc;
}

// ---------------------------------------------------------------------------
// Metadata filters
// ---------------------------------------------------------------------------

void vec1ValueToFilter(int* pRc, sqlite3_value* v, Vec1Filter* f) {
    // An earlier error makes this a no-op, so a caller can convert several values and check once.
    if (*pRc != SQLITE_OK) return;
    f->eType = sqlite3_value_type(v);
    switch (f->eType) {
    case SQLITE_INTEGER:
        f->iVal = sqlite3_value_int64(v);
        // Integers fill both fields, so the value can be read either way.
        f->rVal = static_cast<double>(f->iVal);
        break;
    case SQLITE_FLOAT:
        f->rVal = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = f->eType == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
        // The length is asked for after the text or blob, since fetching the text may convert the
        // value and change its byte count. From here iVal is a length, not a number.
        f->iVal = sqlite3_value_bytes(v);
        // The extra byte avoids a request for zero bytes, whose null result would look like a lack
        // of memory for an empty value. It also leaves a zero after the text. The filter owns the
        // copy.
        f->aVal = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(f->iVal) + 1));
        if (!f->aVal) {
            *pRc = SQLITE_NOMEM;
            return;
        }
        std::memset(f->aVal, 0, static_cast<size_t>(f->iVal) + 1);
        if (f->iVal) std::memcpy(f->aVal, p, static_cast<size_t>(f->iVal));
        break;
    }
    default:
        break;
    }
}

namespace {

// Numbers < text < blob; -1, 0, 1.
int compareValue(const Vec1MetaValue* v, const Vec1Filter* f) {
    // Compares the classes first, as SQLite orders them. NULL is handled in passes before a value
    // gets here, so the last rank means blob.
    auto rank = [](int t) { return t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 0 : t == SQLITE_TEXT ? 1 : 2; };
    const int rv = rank(v->eType), rf = rank(f->eType);
    if (rv != rf) return rv < rf ? -1 : 1;
    if (rv == 0) {
        if (v->eType == SQLITE_INTEGER && f->eType == SQLITE_INTEGER) return v->iVal < f->iVal ? -1 : v->iVal > f->iVal;
        // long double holds every 64-bit integer exactly.
        long double a = v->eType == SQLITE_INTEGER ? static_cast<long double>(v->iVal) : v->rVal;
        long double b = f->eType == SQLITE_INTEGER ? static_cast<long double>(f->iVal) : f->rVal;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    const i64 n = std::min<i64>(v->n, f->iVal);
    // Bytes decide first, and if the shared part is equal the shorter value is smaller: "ab" comes
    // before "abc". The check on n avoids memcmp on a null pointer.
    int c = n ? std::memcmp(v->p, f->aVal, static_cast<size_t>(n)) : 0;
    if (c) return c < 0 ? -1 : 1;
    return v->n < f->iVal ? -1 : v->n > f->iVal ? 1 : 0;
}

bool passes(const Vec1Filter* f, const Vec1MetaValue* v) {
    // A NULL entry passes only IS NULL; it fails every other operator, including IN.
    if (v->eType == SQLITE_NULL) return f->op == VEC1_OP_IS && f->eType == SQLITE_NULL;
    if (f->op == VEC1_OP_NOTNULL) return true;
    if (f->op == VEC1_OP_IN) {
        // An IN filter is a head whose iVal is the number of elements, and the elements are the
        // filters right after it in the array. An empty list lets nothing through.
        for (i64 k = 1; k <= f->iVal; k++) {
            if (passes(f + k, v)) return true;
        }
        return false;
    }
    // The entry is not NULL here, so IS NULL fails, as does any comparison with NULL.
    if (f->eType == SQLITE_NULL) return false;
    const int c = compareValue(v, f);
    switch (f->op) {
    case VEC1_OP_EQ:
    case VEC1_OP_IS:
        return c == 0;
    case VEC1_OP_LT:
        return c < 0;
    case VEC1_OP_GT:
        return c > 0;
    case VEC1_OP_LE:
        return c <= 0;
    case VEC1_OP_GE:
        return c >= 0;
    default:
        return false;
    }
}

// An integer test equivalent to a filter over [lo, hi] with NULL as hi + 1.
struct IntTest {
    // compare uses op and v. set uses neither, as its values lie in a separate array of
    // vec1MetaFilterIntList.
    enum Kind { none, allNonNull, onlyNull, compare, set } kind = none;
    char op = 0;
    i64 v = 0;
};

// Settles types, fractions and range once for each filter, so the loop over the entries only
// compares integers. op is a separate argument because elements of an IN list are reduced as
// equality tests.
IntTest reduceFilter(const Vec1Filter* f, char op, i64 lo, i64 hi) {
    IntTest t;
    if (op == VEC1_OP_NOTNULL) return {IntTest::allNonNull};
    if (f->eType == SQLITE_NULL) return op == VEC1_OP_IS ? IntTest{IntTest::onlyNull} : IntTest{IntTest::none};
    if (f->eType == SQLITE_TEXT || f->eType == SQLITE_BLOB) {
        // Numbers sort before text and blobs, so every integer entry is less than such a value and
        // none is equal or greater.
        return (op == VEC1_OP_LT || op == VEC1_OP_LE) ? IntTest{IntTest::allNonNull} : IntTest{IntTest::none};
    }
    i64 v = 0;
    if (f->eType == SQLITE_FLOAT) {
        const double r = f->rVal;
        // Values outside the range are decided here, before the casts below, which would be
        // undefined for a double too large for the integer type.
        if (r < static_cast<double>(lo)) {
            return (op == VEC1_OP_GT || op == VEC1_OP_GE) ? IntTest{IntTest::allNonNull} : IntTest{IntTest::none};
        }
        if (r > static_cast<double>(hi)) {
            return (op == VEC1_OP_LT || op == VEC1_OP_LE) ? IntTest{IntTest::allNonNull} : IntTest{IntTest::none};
        }
        if (std::floor(r) == r) {
            v = static_cast<i64>(r);
        } else {
            // No integer equals a fraction.
            if (op == VEC1_OP_EQ || op == VEC1_OP_IS) return {IntTest::none};
            // Rounds so that the integer test keeps its meaning. For 7.5, < and >= use 8, while >
            // and <= use 7: x < 7.5 is x < 8, and x > 7.5 is x > 7.
            v = (op == VEC1_OP_LT || op == VEC1_OP_GE) ? static_cast<i64>(std::ceil(r)) : static_cast<i64>(std::floor(r));
        }
    } else {
        v = f->iVal;
    }
    // For a one-byte list with lo = 0, "x > -3" lets every non-NULL entry through and "x < -3"
    // lets none.
    if (v < lo) return (op == VEC1_OP_GT || op == VEC1_OP_GE) ? IntTest{IntTest::allNonNull} : IntTest{IntTest::none};
    if (v > hi) return (op == VEC1_OP_LT || op == VEC1_OP_LE) ? IntTest{IntTest::allNonNull} : IntTest{IntTest::none};
    t.kind = IntTest::compare;
    t.op = op == VEC1_OP_IS ? VEC1_OP_EQ : op;
    t.v = v;
    return t;
}

}  // namespace

// The result is inverted: 1 means that the entry is to be dropped, matching a set bit in the
// bitmap.
int vec1MetaValueFilter(const Vec1Filter* f, const Vec1MetaValue* v) { return passes(f, v) ? 0 : 1; }

// Filters a list of fixed-size integers, setting a bit for each entry that fails. The bitmap must
// already hold nEntry bits, and bits set by earlier filters are left alone.
int vec1MetaFilterIntList(const Vec1Filter* f, int szEntry, i64 nEntry, const u8* list, i64 nList, u8* bitmap) {
    // Eight header bytes and all values must be present before any is read.
    if (nList < 8 + szEntry * nEntry) return SQLITE_CORRUPT_VTAB;
    // The top value of each width is kept for NULL, so one-byte lists hold 0 to 254 and four-byte
    // lists stop one short of the largest 32-bit integer.
    const i64 lo = szEntry == 1 ? 0 : -2147483648LL;
    const i64 hi = szEntry == 1 ? 254 : 2147483646LL;
    const i64 nullV = hi + 1;
    IntTest t;
    i64* aSet = nullptr;
    i64 nSet = 0;
    if (f->op == VEC1_OP_IN) {
        t.kind = IntTest::set;
        // One spare slot keeps the request above zero bytes for an empty IN list.
        aSet = static_cast<i64*>(sqlite3_malloc64(sizeof(i64) * static_cast<u64>(f->iVal + 1)));
        if (!aSet) return SQLITE_NOMEM;
        for (i64 k = 1; k <= f->iVal; k++) {
            IntTest e = reduceFilter(f + k, VEC1_OP_EQ, lo, hi);
            // Elements no entry can equal are left out. In a one-byte list, of 7, 7.5 and 300 only
            // 7 stays.
            if (e.kind == IntTest::compare) aSet[nSet++] = e.v;
        }
    } else {
        t = reduceFilter(f, f->op, lo, hi);
    }
    for (i64 e = 0; e < nEntry; e++) {
        const u8* p = list + 8 + e * szEntry;
        // The cast through a signed 32-bit type restores negative values: 0xFFFFFFFE reads as -2.
        const i64 x = szEntry == 1 ? static_cast<i64>(p[0]) : static_cast<i64>(static_cast<std::int32_t>(vec1GetU32(p)));
        // The 4-byte NULL value 0x7FFFFFFF reads as hi + 1, the 1-byte one as 255.
        bool pass = false;
        switch (t.kind) {
        case IntTest::none:
            break;
        case IntTest::allNonNull:
            pass = x < nullV;
            break;
        case IntTest::onlyNull:
            pass = x == nullV;
            break;
        case IntTest::set:
            for (i64 k = 0; k < nSet && !pass; k++) pass = x == aSet[k];
            break;
        case IntTest::compare:
            switch (t.op) {
            case VEC1_OP_EQ:
                pass = x == t.v;
                break;
            case VEC1_OP_LT:
                pass = x < t.v;
                break;
            case VEC1_OP_GT:
                // NULL is stored above every real value, so it has to be excluded here and for >=.
                // The other comparisons reject it by themselves, as t.v is at most hi.
                pass = x > t.v && x != nullV;
                break;
            case VEC1_OP_LE:
                pass = x <= t.v;
                break;
            case VEC1_OP_GE:
                pass = x >= t.v && x != nullV;
                break;
            default:
                break;
            }
            break;
        }
        if (!pass) bitmap[e / 8] |= static_cast<u8>(1u << (e % 8));
    }
    sqlite3_free(aSet);
    return SQLITE_OK;
}

// Fills the bitmap for one list, with a set bit for each entry that fails at least one filter.
// Since filters only add bits, an entry survives only if it passes them all.
int vec1DoMetaFilters(Vec1Table* pTab, Vec1KnnQuery* q, i64 iIdx, i64 nEntry, Vec1Buffer* meta, Vec1Buffer* bitmap) {
    const i64 nByte = (nEntry + 7) / 8;
    bitmap->n = 0;
    // The spare byte gives an empty list a real buffer to clear. Ten entries use two bytes.
    int rc = vec1BufferGrow(bitmap, nByte + 1);
    if (rc != SQLITE_OK) return rc;
    std::memset(bitmap->p, 0, static_cast<size_t>(nByte + 1));
    bitmap->n = nByte;
    for (int i = 0; rc == SQLITE_OK && i < q->nFilter; i++) {
        const Vec1Filter* f = &q->aFilter[i];
        vec1ProfStart(pTab, VEC1_PROF_METAREAD);
        rc = vec1ReadMeta(pTab, meta, iIdx, f->iMeta);
        vec1ProfEnd(pTab, VEC1_PROF_METAREAD);
        if (rc != SQLITE_OK) break;
        vec1ProfStart(pTab, VEC1_PROF_METASCAN);
        // Byte 3 of the header tells how the column is stored in this list, so the same column may
        // use a different format in another list.
        const int flags = meta->p[3];
        if (flags & VEC1_META_1BYTEINT) {
            rc = vec1MetaFilterIntList(f, 1, nEntry, meta->p, meta->n, bitmap->p);
        } else if (flags & VEC1_META_4BYTEINT) {
            rc = vec1MetaFilterIntList(f, 4, nEntry, meta->p, meta->n, bitmap->p);
        } else {
            const int format = (flags & VEC1_META_REAL) ? VEC1_META_REAL : VEC1_META_GENERIC;
            // Values of these formats are read one after another from offset 8, with the position
            // carried in at. Entries already dropped must be read too, or the next ones would be
            // read from the wrong place.
            i64 at = 8;
            for (i64 e = 0; rc == SQLITE_OK && e < nEntry; e++) {
                Vec1MetaValue v;
                rc = vec1MetaValueRead(meta->p, meta->n, format, &at, &v);
                if (rc == SQLITE_OK && vec1MetaValueFilter(f, &v)) bitmap->p[e / 8] |= static_cast<u8>(1u << (e % 8));
            }
        }
        vec1ProfEnd(pTab, VEC1_PROF_METASCAN);
        // Steps over the elements of an IN list, which are not filters of their own. With the head
        // at index 2 and three elements, the next filter is at index 6.
        if (f->op == VEC1_OP_IN) i += static_cast<int>(f->iVal);
    }
    return rc;
}

}  // namespace tovrin::detail

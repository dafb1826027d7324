#pragma once
// Internals of the vec1 extension, one section per source file. Everything
// here speaks the bare SQLite C API and returns SQLite result codes; the first
// error of a multi-step operation wins (`if (rc == SQLITE_OK) rc = next();`).

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace tovrin::detail {

using i64 = sqlite3_int64;
using u64 = sqlite3_uint64;
using u32 = std::uint32_t;
using u8 = std::uint8_t;

struct Vec1Table;
struct Vec1Cursor;
struct Vec1Writer;
struct Vec1KnnQuery;
struct Vec1Shared;

inline constexpr int VEC1_MAX_META_COLUMNS = 256;
inline constexpr int VEC1_MAX_DIMENSION = 4096;
inline constexpr int VEC1_MIN_BLOCKSIZE = 1024;
inline constexpr int VEC1_MAX_BLOCKSIZE = 16777216;
inline constexpr int VEC1_DEFAULT_BLOCKSIZE = 1048576;
inline constexpr int VEC1_DEFAULT_BLOCKSIZE_MIN = 16384;
inline constexpr int VEC1_FORMAT_VERSION = 4;
inline constexpr int VEC1_MAX_THREAD = 128;

inline constexpr int VEC1_CONFIG_GENERATION = 0;
inline constexpr int VEC1_CONFIG_BLOCKSIZE = 1;
inline constexpr int VEC1_CONFIG_DIMENSION = 2;
inline constexpr int VEC1_CONFIG_BLOCKSIZE_MIN = 3;
inline constexpr int VEC1_CONFIG_VERSION = 5;

inline constexpr u32 VEC1_MODEL_INDEX = 1;
inline constexpr u32 VEC1_MODEL_ROTATION = 2;
inline constexpr u32 VEC1_MODEL_RESIDUAL = 4;
inline constexpr u32 VEC1_MODEL_BITQUANT = 8;
inline constexpr u32 VEC1_MODEL_WHT = 16;
inline constexpr u32 VEC1_MODEL_ALL_FLAGS = 31;

inline constexpr int VEC1_DISTANCE_L2 = 1;
inline constexpr int VEC1_DISTANCE_COS = 2;

inline constexpr int VEC1_META_GENERIC = 1;
inline constexpr int VEC1_META_1BYTEINT = 2;
inline constexpr int VEC1_META_4BYTEINT = 4;
inline constexpr int VEC1_META_REAL = 8;
inline constexpr u32 VEC1_META_HASNULL = 16;
inline constexpr u32 VEC1_FIT_INITIAL = 0x0E;
inline constexpr u64 VEC1_REAL_NULL = 0x7FF8000000000001ULL;

inline constexpr int VEC1_UNBLOCKED = 0;
inline constexpr int VEC1_BLOCKED_PQ = 1;
inline constexpr int VEC1_BLOCKED_BQ = 2;

inline constexpr char VEC1_OP_EQ = 'A';
inline constexpr char VEC1_OP_LT = 'B';
inline constexpr char VEC1_OP_GT = 'C';
inline constexpr char VEC1_OP_LE = 'D';
inline constexpr char VEC1_OP_GE = 'E';
inline constexpr char VEC1_OP_IS = 'F';
inline constexpr char VEC1_OP_ISNULL = 'G';
inline constexpr char VEC1_OP_NOTNULL = 'H';
inline constexpr char VEC1_OP_IN = 'I';

// ---------------------------------------------------------------------------
// vec1_kernel.cpp: distances, norms, transforms, buffers
// ---------------------------------------------------------------------------

// Unit the kernels dispatched to ("SSE4.1+FMA", "NEON" or "portable").
enum class Vec1KernelUnit { portable = 1, sseFma, neon };

struct Vec1Sums3 {
    float dot;
    float normA;
    float normB;
};

// One implementation of the four-lane loops. Every unit gives bit-identical results.
struct Vec1Kernels {
    Vec1KernelUnit unit;
    const char* name;
    // Squared L2: four single-precision lanes, (l0+l1)+(l2+l3), tail in double.
    double (*l2)(const float* a, const float* b, int n);
    // Dot product and both squared norms, four lanes, tail in single precision.
    Vec1Sums3 (*cosSums)(const float* a, const float* b, int n);
    // Sum of squares, four lanes then the rest.
    float (*norm2)(const float* x, int n);
    // Squared distances from x (nDim floats) to the 256 centroids of one
    // interleaved codebook (64 groups of four, dimension by dimension); each
    // lane sums its own dimensions in order with fused multiply-adds.
    void (*pqDistances)(const float* interleaved, const float* x, int nDim, float* out256);
};

// The kernels picked for this processor (chosen once, immutable afterwards).
const Vec1Kernels& vec1Kernels();
// The kernels of one unit, or null when this build or processor lacks it.
const Vec1Kernels* vec1KernelsFor(Vec1KernelUnit unit);

float vec1L2Dist(const float* a, const float* b, int n);
double vec1CosDist(const float* a, const float* b, int n);
float vec1VectorNorm2(const float* x, int n);
void vec1NormalizeVector(float* x, int n);
void vec1RotateVector(int n, const float* R, const float* x, float* y);
bool vec1IsPow2(int n);
void vec1WHT(float* x, int n);
void vec1ApplyWHT(float* x, int n);
int vec1PqBestMatch(const float* centroids, int count, const float* x, int nDim, double* accumulator);
// Index of the least of 256 distances, the lower index winning ties.
int vec1PqArgMin(const float* dist256);

struct Vec1Buffer {
    u8* p = nullptr;
    i64 n = 0;
    i64 nAlloc = 0;
};
int vec1BufferGrow(Vec1Buffer* buf, i64 n);
int vec1BufferAppend(Vec1Buffer* buf, const void* data, i64 n);
void vec1BufferFree(Vec1Buffer* buf);

u32 vec1GetU32(const u8* p);
u64 vec1GetU64(const u8* p);
void vec1PutU32(u8* p, u32 v);
void vec1PutU64(u8* p, u64 v);
int vec1PutVarint(u8* p, u64 v);           // bytes written (1..10)
int vec1GetVarint(const u8* p, const u8* end, u64* v);  // bytes read, 0 when truncated
int vec1VarintLen(u64 v);

// Processor tick counter for the query profile.
i64 vec1Ticks();

// ---------------------------------------------------------------------------
// vec1_config.cpp: CREATE arguments, configuration, model, JSON options
// ---------------------------------------------------------------------------

struct Vec1ModelHdr {
    u32 version;
    u32 flags;
    u32 nElem;
    u32 codesize;
    u32 nBucket;
    u32 distance;
};

struct Vec1Model {
    Vec1ModelHdr hdr{};
    u8* aBlob = nullptr;  // owned
    i64 nBlob = 0;
    const float* aCodebook = nullptr;
    const float* aCentroid = nullptr;
    const float* aRotation = nullptr;
    int nCodeElem = 0;
    float* aInterleaved = nullptr;  // owned
};

// Decodes a model blob into hdr/section offsets without taking ownership;
// on failure *pzErr receives a sqlite3_mprintf message.
int vec1DecodeModel(const u8* blob, i64 n, Vec1ModelHdr* hdr, i64* aOffset, int* pnCodeElem, char** pzErr);
void vec1ModelClear(Vec1Model* mod);
bool vec1ModelHasIndex(const Vec1Model* mod);
bool vec1ModelHasCodes(const Vec1Model* mod);
bool vec1ModelRawLists(const Vec1Model* mod);  // index without codes
bool vec1TransformRequired(const Vec1Model* mod);
const float* vec1TransformInputVector(const Vec1Model* mod, float* dst, const float* src);
int vec1CodeBytes(const Vec1Model* mod);  // per entry, 0 without codes
void vec1EncodeVectorBit(const Vec1Model* mod, const float* x, u8* out);

int vec1LoadConfig(Vec1Table* pTab);
// Parses CREATE arguments: names dequoted into an array of nArg-3 strings.
int vec1ParseCreateArgs(int argc, const char* const* argv, char*** pazCol, int* pnCol, char** pzErr);

// Callback of the JSON option reader: key may be null (not an object member).
using Vec1JsonCb = int (*)(void* ctx, const char* key, int eType, i64 iVal, const char* zText, char** pzErr,
                           double rVal);
int vec1ParseJsonConfig(sqlite3* db, const char* zJson, Vec1JsonCb cb, void* ctx, char** pzErr);
int vec1ConfigEnum(int* pOut, const char* zValue, const char* const* azName, int nName, const char* zKind,
                   char** pzErr);
int vec1FlatIndexCfg(void* ctx, const char* key, int eType, i64 iVal, const char* zText, char** pzErr, double rVal);

struct Vec1FlatCfg {
    int eIndex = 0;     // 1 none, 2 flat
    int eDistance = 1;  // 1 l2, 2 cos
};

// ---------------------------------------------------------------------------
// vec1_job_queue.cpp: the worker pool of rebuilds and training
// ---------------------------------------------------------------------------

// Work runs on any thread and must not call SQLite; finish runs on the thread
// that adds or finishes jobs, gets the first error so far and frees the context.
using Vec1JobWork = void (*)(void* ctx);
using Vec1JobFinish = int (*)(void* ctx, int rc);
struct Vec1JobQueue;

// nThread worker threads; null when they or the queue cannot be made.
Vec1JobQueue* vec1JobQueueNew(int nThread);
int vec1JobQueueThreadCount(const Vec1JobQueue* p);
// Without a queue the job runs at once. Otherwise the result of a finish step
// the adding thread ran to free a node (0 when none ran).
int vec1JobQueueAddJob(Vec1JobQueue* p, Vec1JobWork work, Vec1JobFinish finish, void* ctx);
// Runs every remaining finish step with the first error; returns that error.
int vec1JobQueueFinishJobs(Vec1JobQueue* p, int rc);
void vec1JobQueueFree(Vec1JobQueue* p);
// Job iJob of nJob takes [start, end): floor((n - start) / (nJob - iJob)) items.
void vec1SplitRange(i64 nItem, int nJob, int iJob, i64* piStart, i64* piEnd);

// ---------------------------------------------------------------------------
// vec1_train.cpp, vec1_train_math.cpp: the vec1_train aggregate
// ---------------------------------------------------------------------------

inline constexpr i64 VEC1_TRAINING_SZCHUNK = 33554432;
inline constexpr int VEC1_TRAINING_MAXCHUNK = 1024;
// The largest training vector: the table's own limit.
inline constexpr int VEC1_TRAINING_MAXBYTES = 4 * VEC1_MAX_DIMENSION;

// Vectors in fixed-size chunks, so large sets need no single huge block.
// Memory comes from malloc: worker threads build sets too.
struct Vec1VectorSet {
    int nElem = 0;
    i64 nVector = 0;
    int nChunk = 0;
    i64 nPerChunk = 0;
    i64 szChunk = VEC1_TRAINING_SZCHUNK;
    float* aChunk[VEC1_TRAINING_MAXCHUNK] = {};
};

// SQLITE_MISUSE when a chunk cannot hold two vectors.
int vec1VectorSetInit(Vec1VectorSet* s, int nElem, i64 szChunk);
// The chunk size for a set of a known count: no larger than it needs.
i64 vec1VectorSetChunkFor(int nElem, i64 nVector);
// SQLITE_NOMEM, or SQLITE_FULL when the chunk table is full.
int vec1VectorSetAppend(Vec1VectorSet* s, const float* v);
inline float* vec1VectorAt(const Vec1VectorSet* s, i64 i) {
    return s->aChunk[i / s->nPerChunk] + (i % s->nPerChunk) * s->nElem;
}
void vec1FreeVectors(Vec1VectorSet* s);

struct Vec1KMeansStats {
    int nIteration = 0;
    double fError = 0;      // of the last iteration
    double fPrevError = 0;  // of the one before
};

// Tick totals of the two k-means phases (coarse quantiser only).
struct Vec1KMeansTicks {
    i64 init = 0;
    i64 iterate = 0;
};

// k-means++ over nJob contiguous ranges; aRandom holds k 32-bit draws (top
// bit ignored), made by the caller so that workers never call SQLite.
int vec1Ann1KMeansInitial(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                          const u32* aRandom, float* aCentroid);
// Lloyd iterations: at most 30, at least 2, stopping once the error falls
// by less than 0.1 %. Returns 0 or SQLITE_NOMEM.
int vec1Ann1KMeansIterate(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                          float* aCentroid, Vec1KMeansStats* pStats);
int vec1Ann1KMeans(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                   const u32* aRandom, float* aCentroid, Vec1KMeansStats* pStats);

// One-sided Jacobi SVD of the n x n matrix M = L diag(sigma) U, rows of U
// orthonormal, L orthogonal. nJob >= 1 jobs per step (2 when 1). Returns 0 or
// SQLITE_NOMEM; *pnSweep gets the sweeps run (at most 50).
int vec1JacobiSvd(const double* M, int n, int nJob, Vec1JobQueue* pool, double* L, double* sigma, double* U,
                  int* pnSweep);
// sqrt(sum (<X_i, X_j> - delta_ij)^2) over the n rows of X (n x n).
double vec1TestOrthogonality(const double* X, int n);
// sqrt(sum (M - L diag(sigma) U)^2 / sum M^2).
double vec1SvdReconstructionError(const double* M, int n, const double* L, const double* sigma, const double* U);

int vec1RegisterTrain(sqlite3* db, Vec1Shared* pShared);

// ---------------------------------------------------------------------------
// vec1_storage.cpp: shadow tables and the statement cache
// ---------------------------------------------------------------------------

enum Vec1Stmt {
    VEC1_STMT_INSERT_BASE,
    VEC1_STMT_SCAN_BASE,
    VEC1_STMT_REPLACE_IDX,
    VEC1_STMT_SCAN_IDX,
    VEC1_STMT_REPLACE_CONFIG,
    VEC1_STMT_BUMP_GENERATION,
    VEC1_STMT_READ_CONFIG,
    VEC1_STMT_BASE_BY_ID,
    VEC1_STMT_DELETE_BASE,
    VEC1_STMT_FIND_IDX,
    VEC1_STMT_SHORT_IDX,
    VEC1_STMT_SCAN_BUCKET,
    VEC1_STMT_SET_VECTOR,
    VEC1_STMT_MARK_FLAT,
    VEC1_STMT_DELETE_IDX,
    VEC1_STMT_SET_BUCKET,
    VEC1_STMT_READ_META,
    VEC1_STMT_REPLACE_META,
    VEC1_STMT_SCAN_IDX_IDS,
    VEC1_STMT_SCAN_BUCKET_IDS,
    VEC1_STMT_READ_IDX,
    VEC1_STMT_COUNT
};

int vec1GetStmt(Vec1Table* pTab, Vec1Stmt eStmt, sqlite3_stmt** ppStmt);
void vec1FinalizeStmts(Vec1Table* pTab);
// Runs a statement list with two (%Q schema, %q table) pairs per statement.
int vec1SqlExec(Vec1Table* pTab, const char* zFmt);
int vec1CreateShadowTables(Vec1Table* pTab);
int vec1DropShadowTables(Vec1Table* pTab);
int vec1WriteConfigI64(Vec1Table* pTab, int id, i64 value);
int vec1BumpGeneration(Vec1Table* pTab);
int vec1StoreModel(Vec1Table* pTab, const u8* blob, int n);
void vec1SetError(Vec1Table* pTab, const char* zFmt, ...);
void vec1SetDbError(Vec1Table* pTab);
int vec1ReadMeta(Vec1Table* pTab, Vec1Buffer* buf, i64 iIdx, int iCol);  // 267 when missing or empty

// ---------------------------------------------------------------------------
// vec1_meta.cpp: metadata values and the bucket-list builder
// ---------------------------------------------------------------------------

struct Vec1MetaCol {
    Vec1Buffer buf;  // first 8 bytes reserved for the header
    u32 flags = 0;
    int format = VEC1_META_GENERIC;
};

struct Vec1BucketListBuilder {
    Vec1Table* pTab = nullptr;
    int bucket = 0;
    int eBlocked = 0;
    int szCode = 0;
    i64 iListId = 0;
    i64 first = 0;
    i64 last = 0;
    int sorted = 1;
    u32 nTomb = 0;
    int szRowid = 4;
    Vec1Buffer bufRowid;
    Vec1Buffer payload;
    Vec1MetaCol* aMeta = nullptr;
    int nMeta = 0;
    bool bInit = false;
};

inline i64 vec1BuilderCount(const Vec1BucketListBuilder* p) { return p->bufRowid.n / p->szRowid; }

int vec1AppendMetaValue(Vec1Buffer* buf, sqlite3_value* v);
void vec1MetaValueUpdateFlags(const u8* enc, u32* flags);
int vec1MetaEncodedSize(const u8* p, const u8* end);  // 0 when malformed
// Appends one SQL value to a column in whatever format it currently has.
int vec1MetaColAppend(Vec1MetaCol* col, sqlite3_value* v);
// Appends one already generically encoded value (rebuild path).
int vec1MetaColAppendEncoded(Vec1MetaCol* col, const u8* enc, int n);

int vec1ListBuilderInit(Vec1BucketListBuilder* p, Vec1Table* pTab, int bucket);
int vec1ListBuilderAdd(Vec1BucketListBuilder* p, i64 iRowid, const u8* aCode);
int vec1ListBuilderFlush(Vec1BucketListBuilder* p);
int vec1ListBuilderCompress(Vec1BucketListBuilder* p, i64 iRowid);  // 267 on a malformed list
int vec1ListBuilderLoad(Vec1BucketListBuilder* p, i64 iListId, i64 first, i64 last, const u8* blob, i64 n);
void vec1ListBuilderFree(Vec1BucketListBuilder* p);
i64 vec1BuilderRowid(const Vec1BucketListBuilder* p, i64 i);

// Size a valid bucket-list blob has for its header; -1 for a blob under 12 bytes.
i64 vec1ExpectedIdxSize(const Vec1Table* pTab, const u8* blob, i64 n);
int vec1CheckIdxSize(const Vec1Table* pTab, const u8* blob, i64 n);  // 0 when well-formed

// Reads a stored metadata value at *pi and advances; eType 0 on malformed input.
struct Vec1MetaValue {
    int eType = 0;  // SQLITE_INTEGER .. SQLITE_NULL
    i64 iVal = 0;
    double rVal = 0;
    const u8* p = nullptr;
    int n = 0;
};
int vec1MetaValueRead(const u8* list, i64 nList, int format, i64* pi, Vec1MetaValue* out);

// ---------------------------------------------------------------------------
// vec1_index.cpp: writer, rebuild, rowid lookup
// ---------------------------------------------------------------------------

struct Vec1Writer {
    Vec1Table* pTab = nullptr;
    int bInitAll = 0;
    int nBuilder = 0;
    Vec1BucketListBuilder* aBuilder = nullptr;
    float* aScratch = nullptr;
    u8* aCode = nullptr;
};

int vec1WriterAlloc(Vec1Table* pTab, int bInitAll, Vec1Writer** ppWriter);
int vec1WriterVector(Vec1Writer* w, i64 iRowid, const float* aVec, int* pBucket);
int vec1WriterFinish(Vec1Writer* w, int rc);
void vec1QuantizeVector(const Vec1Model* mod, float* aScratch, const float* aVec, int* pBucket, u8* aCode);
// PQ code from the stored codebooks, adding the squared error to *pErr. x
// must be readable (zero past nElem) up to codesize x nCodeElem floats.
void vec1EncodeVectorPQSimple(const Vec1Model* mod, const float* x, u8* aCode, double* pErr);
int vec1RebuildIndex(Vec1Table* pTab);
int vec1FlatToNone(Vec1Table* pTab);
// What a rebuild would read and fail on, checked before it writes: the lists
// it would move back (when bRawLists) and, when bIndexAfter, every vector it
// would find in T_base for a dimension of nElem.
int vec1RebuildCheckRows(Vec1Table* pTab, int nElem, bool bRawLists, bool bIndexAfter);
int vec1InterpretInteger(Vec1Table* pTab, sqlite3_value* v, const char* zCmd, i64* pOut);
int vec1FixVectorSize(Vec1Table* pTab, int nByte);

struct Vec1Location {
    i64 iEntry = 0;
    i64 nEntry = 0;
    u32 nTomb = 0;
    int szRowid = 0;
    Vec1BucketListBuilder* pBuilder = nullptr;
    sqlite3_blob* pBlob = nullptr;
    i64 iListId = 0;
};
int vec1FindByRowid(Vec1Table* pTab, int iBucket, int bWrite, i64 iRowid, Vec1Location* loc);
void vec1LocationClose(Vec1Location* loc);
int vec1DeleteEntry(Vec1Table* pTab, int iBucket, i64 iRowid);

// ---------------------------------------------------------------------------
// vec1_query.cpp: planning, query parsing, cursor, k-NN search, filters
// ---------------------------------------------------------------------------

struct Vec1Filter {
    char op = 0;
    int iMeta = 0;
    int eType = 0;
    i64 iVal = 0;
    double rVal = 0;
    u8* aVal = nullptr;  // owned, zero-terminated
};

struct Vec1HeapItem {
    i64 iRowid;
    double fDist;
};

struct Vec1Heap {
    Vec1HeapItem* a = nullptr;
    i64 n = 0;
    i64 K = 0;
    i64 nAlloc = 0;
    int rc = 0;
    int bStreaming = 0;
    double fWorst = 0;
};

struct Vec1BucketDist {
    int iBucket;
    float fDist;
};

struct Vec1KnnQuery {
    Vec1Table* pTab = nullptr;
    i64 K = -1;
    int nProbe = 1;
    double fSlack = 0;
    int bStreaming = 0;
    int nFilter = 0;
    Vec1Filter* aFilter = nullptr;
    float* aVector = nullptr;
    float* aTransform = nullptr;
    Vec1BucketDist* aRemain = nullptr;
    int nRemain = 0;
    int nInitial = 0;
    float fLutNorm2 = 0;  // squared norm of the vector the BQ table was built from
    Vec1Heap heap;
};

void vec1QueryFree(Vec1KnnQuery* q);
int vec1ParseQueryParamCb(void* ctx, const char* key, int eType, i64 iVal, const char* zText, char** pzErr,
                          double rVal);
int vec1DoKANNQuery(Vec1Cursor* pCsr);
int vec1DoKANNBucket(Vec1KnnQuery* q, int iBucket, Vec1Buffer* lut, Vec1Buffer* meta, Vec1Buffer* bitmap);
// The nProbe nearest of n (bucket, distance) entries to the front, sorted
// stably by distance; no selection or sort when nProbe >= n.
int vec1SelectBuckets(Vec1BucketDist* a, int n, int nProbe);
int vec1KnnContinue(Vec1Cursor* pCsr);  // new batch size in pCsr->nRow
int vec1HeapInsert(Vec1Heap* h, i64 iRowid, double d);
int vec1AnnResultSort(Vec1HeapItem* a, i64 n);
int vec1DoMetaFilters(Vec1Table* pTab, Vec1KnnQuery* q, i64 iIdx, i64 nEntry, Vec1Buffer* meta, Vec1Buffer* bitmap);
int vec1MetaValueFilter(const Vec1Filter* f, const Vec1MetaValue* v);
int vec1MetaFilterIntList(const Vec1Filter* f, int szEntry, i64 nEntry, const u8* list, i64 nList, u8* bitmap);
void vec1ValueToFilter(int* pRc, sqlite3_value* v, Vec1Filter* f);
int vec1GetVector(Vec1Cursor* pCsr, sqlite3_context* ctx);

int vec1BestIndexMethod(sqlite3_vtab* vtab, sqlite3_index_info* info);
int vec1OpenMethod(sqlite3_vtab* vtab, sqlite3_vtab_cursor** ppCsr);
int vec1CloseMethod(sqlite3_vtab_cursor* cur);
int vec1FilterMethod(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv);
int vec1NextMethod(sqlite3_vtab_cursor* cur);
int vec1EofMethod(sqlite3_vtab_cursor* cur);
int vec1ColumnMethod(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int iCol);
int vec1RowidMethod(sqlite3_vtab_cursor* cur, sqlite3_int64* pRowid);

// ---------------------------------------------------------------------------
// vec1_main.cpp: registration, table objects, writes, commands, transactions
// ---------------------------------------------------------------------------

struct Vec1Shared {
    int nRef;
    sqlite3* db;
    Vec1Table* pFirst;
    int nThread;
    double fNprobe;
};

enum Vec1Prof {
    VEC1_PROF_TOTAL,
    VEC1_PROF_INIT,
    VEC1_PROF_COARSE,
    VEC1_PROF_IDXREAD,
    VEC1_PROF_METAREAD,
    VEC1_PROF_METASCAN,
    VEC1_PROF_LUT,
    VEC1_PROF_PQSCAN,
    VEC1_PROF_FINALSORT,
    VEC1_PROF_COUNT
};
extern const char* const vec1ProfNames[VEC1_PROF_COUNT];

struct Vec1Counter {
    i64 nCnt;
    i64 nCycle;
};

struct Vec1Table {
    sqlite3_vtab base;
    sqlite3* db;
    char* zDb;
    char* zName;
    char* zModelTab;
    char* zIdxTab;
    int nMeta;
    sqlite3_stmt* aStmt[VEC1_STMT_COUNT];
    i64 iGeneration;  // of the model in memory; -1 none
    int blocksize;
    int blocksizeMin;
    int nElem;  // dimension of the data
    Vec1Model mod;
    // Set by the last configuration load: the stored model could not be used
    // (undecodable, or made for another dimension), or another entry failed.
    bool bModelUnusable;
    bool bConfigUnusable;
    Vec1Writer* pWriter;
    float* aScratch;
    int nScratch;
    Vec1Counter aProf[VEC1_PROF_COUNT];
    Vec1Table* pNext;
    Vec1Shared* pShared;
};

struct Vec1Cursor {
    sqlite3_vtab_cursor base;
    sqlite3_stmt* pStmt;
    i64 iRow;
    i64 nRow;
    int bSeek;
    int bConfigLoaded;
    char* zDiag;
    Vec1KnnQuery* pQuery;
    float* aFlatQuery;  // query vector of a flat-scan k-NN query (distance column)
};

inline void vec1ProfStart(Vec1Table* p, int i) { p->aProf[i].nCycle -= vec1Ticks(); }
inline void vec1ProfEnd(Vec1Table* p, int i) {
    p->aProf[i].nCycle += vec1Ticks();
    p->aProf[i].nCnt++;
}

int vec1Register(sqlite3* db);
void vec1SharedRelease(void* p);
void vec1TableUnlink(Vec1Table* pTab);
int vec1TableDisconnect(Vec1Table* pTab);
int vec1ResizeScratch(Vec1Table* pTab);
int vec1TableDistance(const Vec1Table* pTab);
// Writes the lists pending in the table's writer and drops it, as a sync does.
int vec1FinishPendingLists(Vec1Table* pTab);
double vec1TableDist(const Vec1Table* pTab, const float* a, const float* b);

// ---------------------------------------------------------------------------
// vec1_func.cpp: scalar SQL functions
// ---------------------------------------------------------------------------

int vec1RegisterFunctions(sqlite3* db, Vec1Shared* pShared);
void vec1UnregisterFunctions(sqlite3* db);

// ---------------------------------------------------------------------------
// vec1_cat.cpp: the vec1cat catalogue and the integrity check
// ---------------------------------------------------------------------------

extern const sqlite3_module vec1catModule;
int vec1IntegrityMethod(sqlite3_vtab* vtab, const char* zSchema, const char* zTab, int mFlags, char** pzErr);
char* vec1ModelText(Vec1Table* pTab);
char* vec1ProfileText(Vec1Table* pTab);
int vec1RegisterIntegrityFunction(sqlite3* db, Vec1Shared* pShared);

}  // namespace tovrin::detail

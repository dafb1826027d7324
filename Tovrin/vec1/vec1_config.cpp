// CREATE arguments, the configuration entries, the model blob, the input
// transform and the JSON option reader.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <cmath>
#include <cstring>

namespace tovrin::detail {

// ---------------------------------------------------------------------------
// CREATE arguments
// ---------------------------------------------------------------------------

namespace {

// Trims spaces and tabs, then strips one pair of matching quotes or brackets. Returns a new string
// for the caller to free with sqlite3_free, or null when memory runs out.
char* dequoteName(const char* z) {
    size_t n = std::strlen(z);
    while (n > 0 && (z[0] == ' ' || z[0] == '\t')) {
        z++;
        n--;
    }
    while (n > 0 && (z[n - 1] == ' ' || z[n - 1] == '\t')) n--;
    char* out = static_cast<char*>(sqlite3_malloc64(n + 1));
    if (!out) return nullptr;
    // Text shorter than two characters cannot be a quoted name, so a lone quote mark is kept as it
    // is.
    char q = n >= 2 ? z[0] : 0;
    char close = q == '[' ? ']' : q;
    if ((q == '"' || q == '\'' || q == '`' || q == '[') && z[n - 1] == close) {
        size_t o = 0;
        for (size_t i = 1; i + 1 < n; i++) {
            out[o++] = z[i];
            // A doubled quote inside the name stands for one: "a""b" becomes a"b. The bound i + 2
            // < n keeps the closing quote from being taken as the second of a pair. Square
            // brackets have no such escape.
            if (z[i] == close && close != ']' && i + 2 < n && z[i + 1] == close) i++;
        }
        out[o] = 0;
    } else {
        std::memcpy(out, z, n);
        out[n] = 0;
    }
    return out;
}

}  // namespace

int vec1ParseCreateArgs(int argc, const char* const* argv, char*** pazCol, int* pnCol, char** pzErr) {
    // SQLite puts the module, database and table names in the first three arguments, so columns
    // start at argv[3]. The first is the vector column and the rest are metadata: argc 6 gives
    // three columns, two of them metadata. With no column arguments there is a single column
    // called "vector".
    int nCol = argc > 3 ? argc - 3 : 1;
    *pazCol = nullptr;
    *pnCol = 0;
    if (nCol - 1 > VEC1_MAX_META_COLUMNS) {
        *pzErr = sqlite3_mprintf("too many meta-data columns (max is %d)", VEC1_MAX_META_COLUMNS);
        return SQLITE_ERROR;
    }
    auto** az = static_cast<char**>(sqlite3_malloc64(sizeof(char*) * static_cast<u64>(nCol)));
    if (!az) return SQLITE_NOMEM;
    // Zeroed slots let the cleanup below free the whole array after a failure partway, since
    // sqlite3_free ignores null.
    std::memset(az, 0, sizeof(char*) * static_cast<size_t>(nCol));
    int rc = SQLITE_OK;
    for (int i = 0; i < nCol && rc == SQLITE_OK; i++) {
        az[i] = argc > 3 ? dequoteName(argv[3 + i]) : sqlite3_mprintf("vector");
        if (!az[i]) rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) {
        for (int i = 0; i < nCol; i++) sqlite3_free(az[i]);
        sqlite3_free(az);
        return rc;
    }
    *pazCol = az;
    *pnCol = nCol;
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

int vec1DecodeModel(const u8* blob, i64 n, Vec1ModelHdr* hdr, i64* aOffset, int* pnCodeElem, char** pzErr) {
    // The blob is a 24-byte header of six 32-bit fields, followed by the optional codebook,
    // centroids and rotation matrix in that order. The outputs are written only when every check
    // has passed, so the caller's header is untouched on failure.
    if (n < 24) {
        *pzErr = sqlite3_mprintf("vec1: model too small - %d bytes", static_cast<int>(n));
        return SQLITE_ERROR;
    }
    Vec1ModelHdr h;
    h.version = vec1GetU32(blob);
    h.flags = vec1GetU32(blob + 4);
    h.nElem = vec1GetU32(blob + 8);
    h.codesize = vec1GetU32(blob + 12);
    h.nBucket = vec1GetU32(blob + 16);
    h.distance = vec1GetU32(blob + 20);
    // Only versions 4 and 7 are accepted. A higher one is taken as the release it needs, written
    // as major * 1000 + minor, so 1002 is reported as 1.2.
    if (h.version != 4 && h.version != 7) {
        if (h.version <= 6) {
            *pzErr = sqlite3_mprintf("vec1: unrecognized model version");
        } else {
            *pzErr = sqlite3_mprintf("vec1: unsupported model version - require vec1 %d.%d",
                                     static_cast<int>(h.version / 1000), static_cast<int>(h.version % 1000));
        }
        return SQLITE_ERROR;
    }
    // The blob comes from the database file: its header must describe
    // sections the kernels can walk safely.
    const bool bq = (h.flags & VEC1_MODEL_BITQUANT) != 0;
    // Dimensions per code, rounded up: 10 dimensions with codesize 4 give 3, and the last code is
    // partly padding.
    i64 nCodeElem = h.codesize ? (static_cast<i64>(h.nElem) + h.codesize - 1) / h.codesize : 0;
    // A bit code has one bit per dimension or per pair of dimensions; a
    // partial last code byte reads the missing dimensions as zero.
    if (bq && h.codesize) {
        const i64 n = h.nElem;
        // The codesize shows which layout is in use. With 100 dimensions, 13 bytes mean one bit
        // per dimension and 7 bytes one bit per pair; any other size gives 0 and is rejected
        // below. When both formulas agree, as for 8 dimensions and 1 byte, the first wins.
        nCodeElem = h.codesize == (n + 7) / 8 ? 8 : h.codesize == (n + 15) / 16 ? 16 : 0;
    }
    const char* zBad = nullptr;
    // These limits come before the section sizes are worked out, so the products below are formed
    // from bounded values. The first rule broken is the one reported.
    if (h.flags & ~VEC1_MODEL_ALL_FLAGS) {
        zBad = "vec1: model has unknown flags";
    } else if (h.nElem > static_cast<u32>(VEC1_MAX_DIMENSION)) {
        zBad = "vec1: model dimension out of range";
    } else if (h.nElem == 0 &&
               (h.codesize || h.nBucket || (h.flags & (VEC1_MODEL_ROTATION | VEC1_MODEL_WHT)))) {
        zBad = "vec1: model without dimension cannot have codes, buckets or transforms";
    } else if (!bq && h.codesize > h.nElem) {
        zBad = "vec1: model codesize exceeds its dimension";
    } else if (h.nBucket == 1 || h.nBucket > 65536) {
        // Zero means the model has no buckets, so a bucketed model must have at least two.
        zBad = "vec1: model bucket count out of range";
    } else if (bq && nCodeElem != 8 && nCodeElem != 16) {
        zBad = "vec1: bit-quantised model needs 8 or 16 dimensions per code byte";
    } else if (h.distance != VEC1_DISTANCE_L2 && h.distance != VEC1_DISTANCE_COS) {
        zBad = "vec1: model distance out of range";
    }
    if (zBad) {
        *pzErr = sqlite3_mprintf("%s", zBad);
        return SQLITE_ERROR;
    }
    i64 off = 24;
    // Offset 0 means the section is absent. That cannot clash with a real section, as the header
    // takes up the first 24 bytes.
    i64 offCodebook = 0, offCentroid = 0, offRotation = 0;
    if (h.codesize >= 1 && !bq) {
        offCodebook = off;
        // Each code position has 256 entries of nCodeElem floats. With 4 dimensions, codesize 2
        // and 2 buckets, this is 2 * 256 * 2 * 4 = 4096 bytes, the centroids add 32, and the blob
        // must be 4152 bytes long. Bit codes have no codebook.
        off += static_cast<i64>(h.codesize) * 256 * nCodeElem * 4;
    }
    if (h.nBucket != 0) {
        offCentroid = off;
        off += static_cast<i64>(h.nBucket) * h.nElem * 4;
    }
    if (h.flags & VEC1_MODEL_ROTATION) {
        offRotation = off;
        off += static_cast<i64>(h.nElem) * h.nElem * 4;
    }
    // The length must match exactly. Surplus bytes are refused just like missing ones.
    if (off != n) {
        *pzErr = sqlite3_mprintf("vec1: model size mismatch: have %lld, expected %lld", n, off);
        return SQLITE_ERROR;
    }
    *hdr = h;
    if (aOffset) {
        aOffset[0] = offCodebook;
        aOffset[1] = offCentroid;
        aOffset[2] = offRotation;
    }
    if (pnCodeElem) *pnCodeElem = static_cast<int>(nCodeElem);
    return SQLITE_OK;
}

// The section pointers aim into aBlob, so they must be dropped together with it, which the reset
// of the whole struct does. The distance falls back to L2, so a cleared model still has a valid
// one.
void vec1ModelClear(Vec1Model* mod) {
    sqlite3_free(mod->aBlob);
    sqlite3_free(mod->aInterleaved);
    *mod = Vec1Model{};
    mod->hdr.distance = VEC1_DISTANCE_L2;
}

bool vec1ModelHasIndex(const Vec1Model* mod) { return (mod->hdr.flags & VEC1_MODEL_INDEX) != 0; }
bool vec1ModelHasCodes(const Vec1Model* mod) { return mod->hdr.codesize > 0; }
// True for an index whose lists carry no codes, with or without buckets.
bool vec1ModelRawLists(const Vec1Model* mod) { return vec1ModelHasIndex(mod) && !vec1ModelHasCodes(mod); }

bool vec1TransformRequired(const Vec1Model* mod) {
    // Cosine distance counts as a transform because vectors are normalised for it.
    return (mod->hdr.flags & (VEC1_MODEL_ROTATION | VEC1_MODEL_WHT)) || mod->hdr.distance == VEC1_DISTANCE_COS;
}

int vec1CodeBytes(const Vec1Model* mod) {
    if (!mod->hdr.codesize) return 0;
    // A bit code is preceded by the 4-byte norm of its vector, so codesize 16 takes 20 bytes per
    // entry.
    return static_cast<int>(mod->hdr.codesize) + ((mod->hdr.flags & VEC1_MODEL_BITQUANT) ? 4 : 0);
}

// Returns either dst or src itself, so callers must use the returned pointer and not assume dst
// was filled. A rotation takes precedence over the WHT flag when both are set.
const float* vec1TransformInputVector(const Vec1Model* mod, float* dst, const float* src) {
    const int n = static_cast<int>(mod->hdr.nElem);
    if (mod->hdr.flags & VEC1_MODEL_ROTATION) {
        vec1RotateVector(n, mod->aRotation, src, dst);
        if (mod->hdr.distance == VEC1_DISTANCE_COS) vec1NormalizeVector(dst, n);
        return dst;
    }
    if (mod->hdr.flags & VEC1_MODEL_WHT) {
        std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(n));
        vec1ApplyWHT(dst, n);
        return dst;
    }
    if (mod->hdr.distance == VEC1_DISTANCE_COS) {
        std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(n));
        vec1NormalizeVector(dst, n);
        return dst;
    }
    // When the codes cover more dimensions than the vector has, such as 4 codes of 3 for 10
    // dimensions, reading the last code from src would run past its end. The vector is moved to
    // dst, which needs room for the padded length; floats after the first n keep whatever dst
    // held.
    if (dst && dst != src && mod->hdr.codesize && static_cast<i64>(mod->hdr.codesize) * mod->nCodeElem != n) {
        std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(n));
        return dst;
    }
    return src;
}

// Writes the norm and then codesize bytes, the length given by vec1CodeBytes. The norm is kept
// because the bits record signs only.
void vec1EncodeVectorBit(const Vec1Model* mod, const float* x, u8* out) {
    const int n = static_cast<int>(mod->hdr.nElem);
    float norm = std::sqrt(vec1VectorNorm2(x, n));
    std::memcpy(out, &norm, 4);
    // Reads past the last dimension give zero, so the padding in a partial last byte never sets a
    // bit by itself.
    auto at = [&](i64 i) { return i < n ? x[i] : 0.0f; };
    for (u32 k = 0; k < mod->hdr.codesize; k++) {
        u8 b = 0;
        for (int j = 0; j < 8; j++) {
            // With 8 dimensions per byte a bit is set when its own value is positive. With 16 it
            // is set when the sum of a pair is: 0.5 and -0.2 sum to 0.3 and set it. Zero leaves
            // the bit clear, and the lowest bit holds the first dimension.
            bool set = mod->nCodeElem == 8 ? at(8 * k + j) > 0 : at(16 * k + 2 * j) + at(16 * k + 2 * j + 1) > 0;
            if (set) b |= static_cast<u8>(1u << j);
        }
        out[4 + k] = b;
    }
}

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

namespace {

int loadModel(Vec1Table* pTab, i64 iGen) {
    // The old model is dropped before the new one is read, and generation -1 marks the cache as
    // empty. A failure at any later step thus leaves no mix of old and new.
    vec1ModelClear(&pTab->mod);
    pTab->iGeneration = -1;
    sqlite3_blob* pBlob = nullptr;
    int rc = sqlite3_blob_open(pTab->db, pTab->zDb, pTab->zModelTab, "val", 1, 0, &pBlob);
    if (rc != SQLITE_OK) {
        vec1SetDbError(pTab);
        // A failed open may leave the handle null, which sqlite3_blob_close accepts.
        sqlite3_blob_close(pBlob);
        return rc;
    }
    int n = sqlite3_blob_bytes(pBlob);
    // The extra byte keeps the request above zero for an empty blob, because sqlite3_malloc64(0)
    // returns null and would look like a lack of memory.
    u8* a = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(n) + 1));
    if (!a) rc = SQLITE_NOMEM;
    if (rc == SQLITE_OK) rc = sqlite3_blob_read(pBlob, a, n, 0);
    sqlite3_blob_close(pBlob);
    Vec1ModelHdr hdr{};
    i64 aOff[3] = {0, 0, 0};
    int nCodeElem = 0;
    if (rc == SQLITE_OK) {
        char* zErr = nullptr;
        rc = vec1DecodeModel(a, n, &hdr, aOff, &nCodeElem, &zErr);
        if (zErr) {
            vec1SetError(pTab, "%s", zErr);
            sqlite3_free(zErr);
        }
    }
    if (rc != SQLITE_OK) {
        sqlite3_free(a);
        return rc;
    }
    Vec1Model& m = pTab->mod;
    m.hdr = hdr;
    // Ownership of the buffer moves to the model here, so from now on cleanup goes through
    // vec1ModelClear rather than a direct free.
    m.aBlob = a;
    m.nBlob = n;
    m.nCodeElem = nCodeElem;
    // The sections are used in place, without copying, and stay valid only while aBlob does.
    if (aOff[0]) m.aCodebook = reinterpret_cast<const float*>(a + aOff[0]);
    if (aOff[1]) m.aCentroid = reinterpret_cast<const float*>(a + aOff[1]);
    if (aOff[2]) m.aRotation = reinterpret_cast<const float*>(a + aOff[2]);
    if (m.aCodebook) {
        const i64 nFloat = static_cast<i64>(hdr.codesize) * 256 * nCodeElem;
        m.aInterleaved = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nFloat) * 4));
        if (!m.aInterleaved) {
            vec1ModelClear(&m);
            return SQLITE_NOMEM;
        }
        // Rearranges the codebook so that the values of four neighbouring entries for one
        // dimension lie together, turning 256 entries into 64 groups of 4. With nCodeElem 2, i 0,
        // g 1, j 1 and l 2, the float at (4 + 2) * 2 + 1 = 13 moves to (1 * 2 + 1) * 4 + 2 = 14.
        for (i64 i = 0; i < hdr.codesize; i++) {
            for (int g = 0; g < 64; g++) {
                for (int j = 0; j < nCodeElem; j++) {
                    for (int l = 0; l < 4; l++) {
                        m.aInterleaved[((i * 64 + g) * nCodeElem + j) * 4 + l] =
                            m.aCodebook[(i * 256 + g * 4 + l) * nCodeElem + j];
                    }
                }
            }
        }
    }
    // Recorded last, so the cache counts as current only once the model is complete.
    pTab->iGeneration = iGen;
    return SQLITE_OK;
}

}  // namespace

int vec1LoadConfig(Vec1Table* pTab) {
    // Defaults go in first because the configuration may hold no entry for either size; an earlier
    // call's values must not linger.
    pTab->blocksize = VEC1_DEFAULT_BLOCKSIZE;
    pTab->blocksizeMin = VEC1_DEFAULT_BLOCKSIZE_MIN;
    sqlite3_stmt* pStmt = nullptr;
    int rc = vec1GetStmt(pTab, VEC1_STMT_READ_CONFIG, &pStmt);
    if (rc != SQLITE_OK) return rc;
    bool bGen = false;
    int nElem = 0;
    bool bModelFailed = false;
    // Model trouble and other trouble are noted separately and stored on the table at the end,
    // since the single return code cannot tell them apart.
    bool bOtherFailed = false;
    auto clamp = [](i64 v) {
        // Sizes outside the permitted range are pulled to the nearest limit rather than rejected.
        return static_cast<int>(v < VEC1_MIN_BLOCKSIZE ? VEC1_MIN_BLOCKSIZE : v > VEC1_MAX_BLOCKSIZE ? VEC1_MAX_BLOCKSIZE : v);
    };
    while (sqlite3_step(pStmt) == SQLITE_ROW) {
        i64 id = sqlite3_column_int64(pStmt, 0);
        i64 v = sqlite3_column_int64(pStmt, 1);
        int rc2 = SQLITE_OK;
        switch (id) {
        case VEC1_CONFIG_GENERATION:
            bGen = true;
            // The model is read again only when its generation has changed or nothing is cached,
            // so repeated calls normally cost just the scan of the configuration.
            if (v != pTab->iGeneration || pTab->mod.aBlob == nullptr) rc2 = loadModel(pTab, v);
            bModelFailed = rc2 != SQLITE_OK;
            break;
        case VEC1_CONFIG_BLOCKSIZE:
            pTab->blocksize = clamp(v);
            break;
        case VEC1_CONFIG_DIMENSION:
            // Sizes are derived from it; an impossible dimension is corruption.
            if (v < 0 || v > VEC1_MAX_DIMENSION) rc2 = SQLITE_CORRUPT_VTAB;
            else nElem = static_cast<int>(v);
            break;
        case VEC1_CONFIG_BLOCKSIZE_MIN:
            pTab->blocksizeMin = clamp(v);
            break;
        case VEC1_CONFIG_VERSION:
            // The format version has to match exactly. Older and newer ones fail alike but with
            // different messages, and a newer one names the release it needs.
            if (v < VEC1_FORMAT_VERSION) {
                vec1SetError(pTab, "unrecognized index version");
                rc2 = SQLITE_ERROR;
            } else if (v > VEC1_FORMAT_VERSION) {
                vec1SetError(pTab, "unsupported index version - requires vec1 %d.%d", static_cast<int>(v / 1000),
                             static_cast<int>(v % 1000));
                rc2 = SQLITE_ERROR;
            }
            break;
        default:
            vec1SetError(pTab, "unrecognized config entry: %d", static_cast<int>(id));
            rc2 = SQLITE_ERROR;
            break;
        }
        if (rc2 != SQLITE_OK && id != VEC1_CONFIG_GENERATION) bOtherFailed = true;
        // The first error is kept, but the loop goes on so that the remaining entries are still
        // applied and both failure flags are complete.
        if (rc == SQLITE_OK) rc = rc2;
    }
    // Errors from stepping show up in the reset. They count as a configuration failure, because
    // some entries may not have been seen.
    int rcReset = sqlite3_reset(pStmt);
    if (rcReset != SQLITE_OK) bOtherFailed = true;
    if (rc == SQLITE_OK && rcReset != SQLITE_OK) {
        rc = rcReset;
        vec1SetDbError(pTab);
    }
    // With no generation entry there is no stored model, so one cached from earlier must go.
    if (!bGen && pTab->iGeneration != -1) vec1ModelClear(&pTab->mod), pTab->iGeneration = -1;
    pTab->nElem = nElem;
    if (rc == SQLITE_OK) {
        // Runs after the dimension and the model have been set, as both may have changed in the
        // loop above.
        rc = vec1ResizeScratch(pTab);
        if (rc != SQLITE_OK) bOtherFailed = true;
    }
    // A model dimension of 0 means that the model does not fix one, so it fits a table of any
    // size.
    if (rc == SQLITE_OK && pTab->mod.hdr.nElem != 0 && static_cast<int>(pTab->mod.hdr.nElem) != pTab->nElem) {
        vec1SetError(pTab, "model/data vector size mismatch: %d/%d", static_cast<int>(pTab->mod.hdr.nElem),
                     pTab->nElem);
        rc = SQLITE_ERROR;
        bModelFailed = true;
    }
    pTab->bModelUnusable = bModelFailed;
    pTab->bConfigUnusable = bOtherFailed;
    // After any failure the cached model is dropped, even if it loaded well. Generation -1 then
    // makes the next call read it afresh.
    if (rc != SQLITE_OK) {
        vec1ModelClear(&pTab->mod);
        pTab->iGeneration = -1;
    }
    return rc;
}

// ---------------------------------------------------------------------------
// JSON options
// ---------------------------------------------------------------------------

int vec1ParseJsonConfig(sqlite3* db, const char* zJson, Vec1JsonCb cb, void* ctx, char** pzErr) {
    // Passes the members of the JSON object to cb one at a time. It stops at the first nonzero
    // result and returns it, leaving the message cb put in *pzErr.
    sqlite3_stmt* pStmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM json_each(?)", -1, &pStmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(pStmt, 1, zJson, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
        *pzErr = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        sqlite3_finalize(pStmt);
        return rc;
    }
    int rcCb = SQLITE_OK;
    while (rcCb == SQLITE_OK && sqlite3_step(pStmt) == SQLITE_ROW) {
        // Members of a non-object (an array, a scalar) have no text key.
        const char* key =
            sqlite3_column_type(pStmt, 0) == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 0))
                                                          : nullptr;
        int eType = sqlite3_column_type(pStmt, 1);
        switch (eType) {
        // JSON true and false also arrive here, as 1 and 0. The value is passed as a double too,
        // so a callback that wants a number can read rVal for both numeric types.
        case SQLITE_INTEGER: {
            i64 v = sqlite3_column_int64(pStmt, 1);
            rcCb = cb(ctx, key, eType, v, nullptr, pzErr, static_cast<double>(v));
            break;
        }
        case SQLITE_FLOAT:
            rcCb = cb(ctx, key, eType, 0, nullptr, pzErr, sqlite3_column_double(pStmt, 1));
            break;
        case SQLITE_NULL:
            *pzErr = sqlite3_mprintf("vec1: null value in json object");
            rcCb = SQLITE_ERROR;
            break;
        default:
            // Nested arrays and objects arrive as their JSON text. The pointer holds only until
            // the next step, so a callback that keeps the string must copy it.
            rcCb = cb(ctx, key, SQLITE_TEXT, 0, reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 1)), pzErr,
                      0.0);
            break;
        }
    }
    // Malformed JSON surfaces while stepping and is returned here. An error from the callback
    // takes precedence, as its message is already in *pzErr.
    rc = sqlite3_finalize(pStmt);
    if (rcCb != SQLITE_OK) return rcCb;
    if (rc != SQLITE_OK) *pzErr = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return rc;
}

// Matches a word against a list, ignoring ASCII case, and stores its position. Returns 0 on a
// match and 1 otherwise, which is a plain flag and not an SQLite code. A null value matches
// nothing.
int vec1ConfigEnum(int* pOut, const char* zValue, const char* const* azName, int nName, const char* zKind,
                   char** pzErr) {
    for (int i = 0; i < nName; i++) {
        if (zValue && sqlite3_stricmp(zValue, azName[i]) == 0) {
            *pOut = i;
            return 0;
        }
    }
    char* z = sqlite3_mprintf("unrecognized %s '%s', should be one of ", zKind, zValue ? zValue : "");
    for (int i = 0; i < nName && z; i++) {
        // Adds the choices one by one, so the names none and flat end the message with "none, or
        // flat". If memory runs out the loop stops and *pzErr becomes null.
        z = sqlite3_mprintf(i + 1 < nName ? "%z %s," : "%z or %s", z, azName[i]);
    }
    *pzErr = z;
    return 1;
}

// Callback for vec1ParseJsonConfig that fills a Vec1FlatCfg. Members that do not occur in the JSON
// leave their field as the caller set it.
int vec1FlatIndexCfg(void* ctx, const char* key, int eType, i64 iVal, const char* zText, char** pzErr, double rVal) {
    auto* cfg = static_cast<Vec1FlatCfg*>(ctx);
    if (!key) {
        *pzErr = sqlite3_mprintf("rebuild argument must be a JSON object");
        return SQLITE_ERROR;
    }
    // A number is turned into text so that a wrong value can be quoted in the error: {"index": 5}
    // is reported as unrecognized index '5'.
    char* zNum = nullptr;
    if (eType == SQLITE_INTEGER) zNum = sqlite3_mprintf("%lld", iVal);
    if (eType == SQLITE_FLOAT) zNum = sqlite3_mprintf("%!.15g", rVal);
    const char* zValue = zText ? zText : zNum;
    int rc = SQLITE_OK;
    static const char* const azIndex[] = {"none", "flat"};
    static const char* const azDistance[] = {"l2", "cos"};
    int i = 0;
    if (sqlite3_stricmp(key, "index") == 0) {
        // The stored value is the list position plus one, so none gives 1 and flat gives 2. No
        // accepted word stores 0.
        if (vec1ConfigEnum(&i, zValue, azIndex, 2, "index", pzErr)) rc = SQLITE_ERROR;
        else cfg->eIndex = i + 1;
    } else if (sqlite3_stricmp(key, "distance") == 0) {
        if (vec1ConfigEnum(&i, zValue, azDistance, 2, "distance", pzErr)) rc = SQLITE_ERROR;
        else cfg->eDistance = i + 1;
    } else {
        *pzErr = sqlite3_mprintf("unknown parameter: %s", key);
        rc = SQLITE_ERROR;
    }
    // Released on success and failure alike, after any message has taken its own copy. It is null
    // for text values, which sqlite3_free ignores.
    sqlite3_free(zNum);
    return rc;
}

}  // namespace tovrin::detail

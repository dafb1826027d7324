// Metadata value encodings and the in-memory bucket-list builder.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <cstring>
#include <limits>
#include <new>

namespace tovrin::detail {

namespace {

// Bounds for integers stored in four bytes. -2147483648 is accepted, but 2147483647 falls through
// to the eight-byte form because its bit pattern is taken.
constexpr i64 kInt4Min = -2147483648LL;
constexpr i64 kInt4Max = 2147483646LL;  // 0x7FFFFFFF is the NULL value

// Copies the bits with memcpy because reading a double through a u64 pointer would break the
// aliasing rules.
u64 doubleBits(double d) {
    u64 u;
    std::memcpy(&u, &d, 8);
    return u;
}

double bitsDouble(u64 u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// A width of 0 doubles as the answer "not fixed-width". Callers test it as a boolean and then step
// through the generic encoding value by value.
int fixedWidth(int format) {
    switch (format) {
    case VEC1_META_1BYTEINT:
        return 1;
    case VEC1_META_4BYTEINT:
        return 4;
    case VEC1_META_REAL:
        return 8;
    default:
        return 0;
    }
}

// Encodes one fixed-width value from a generic encoding (which must fit).
void fixedFromGeneric(int format, const u8* enc, u8* out) {
    switch (format) {
    case VEC1_META_1BYTEINT:
        // 0xFF stands for NULL here, which is why one-byte integers stop at 254.
        out[0] = enc[0] == 0x00 ? 0xFF : enc[1];
        break;
    case VEC1_META_4BYTEINT:
        // A one-byte value is widened, so 01 07 becomes the four-byte integer 7. The 0x02 form
        // already has the column's byte layout and is copied as it is.
        if (enc[0] == 0x00) vec1PutU32(out, 0x7FFFFFFF);
        else if (enc[0] == 0x01) vec1PutU32(out, enc[1]);
        else std::memcpy(out, enc + 1, 4);
        break;
    default:  // real
        // Integers from the 0x01 and 0x02 forms are converted to double. The 0x02 payload goes
        // through a signed 32-bit type first so that negative values keep their sign.
        if (enc[0] == 0x00) vec1PutU64(out, VEC1_REAL_NULL);
        else if (enc[0] == 0x01) vec1PutU64(out, doubleBits(static_cast<double>(enc[1])));
        else if (enc[0] == 0x02) vec1PutU64(out, doubleBits(static_cast<double>(static_cast<std::int32_t>(vec1GetU32(enc + 1)))));
        else std::memcpy(out, enc + 1, 8);
        break;
    }
}

// Writes the generic encoding of a fixed-width value; returns its size and
// whether it was NULL.
int genericFromFixed(int format, const u8* in, u8* out, bool* pNull) {
    *pNull = false;
    switch (format) {
    case VEC1_META_1BYTEINT:
        if (in[0] == 0xFF) {
            *pNull = true;
            out[0] = 0;
            return 1;
        }
        out[0] = 0x01;
        out[1] = in[0];
        return 2;
    case VEC1_META_4BYTEINT:
        if (vec1GetU32(in) == 0x7FFFFFFF) {
            *pNull = true;
            out[0] = 0;
            return 1;
        }
        // The result takes the 0x02 form even for small numbers, so a 7 that once took two bytes
        // comes back as five. It still reads as the same integer.
        out[0] = 0x02;
        std::memcpy(out + 1, in, 4);
        return 5;
    default:
        if (vec1GetU64(in) == VEC1_REAL_NULL) {
            *pNull = true;
            out[0] = 0;
            return 1;
        }
        // Integers that were stored in a real column come out as floats, since the column holds
        // nothing but doubles. At nine bytes this is the longest result, and callers size their
        // output by it.
        out[0] = 0x04;
        std::memcpy(out + 1, in, 8);
        return 9;
    }
}

}  // namespace

// Appends one value in the generic encoding: a tag byte from 0x00 to 0x04 with its payload, or for
// text and blobs a varint that gives both kind and length. Numbers are built in tmp and appended
// at the end, while text and blobs are copied straight into the buffer.
int vec1AppendMetaValue(Vec1Buffer* buf, sqlite3_value* v) {
    u8 tmp[16];
    int n = 0;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        tmp[n++] = 0x00;
        break;
    case SQLITE_INTEGER: {
        i64 x = sqlite3_value_int64(v);
        // 255 is left out because a one-byte column reads 0xFF as NULL. So 254 takes two bytes and
        // 255 takes the five-byte form below.
        if (x >= 0 && x <= 254) {
            tmp[n++] = 0x01;
            tmp[n++] = static_cast<u8>(x);
        } else if (x >= kInt4Min && x <= kInt4Max) {
            tmp[n++] = 0x02;
            vec1PutU32(tmp + 1, static_cast<u32>(x));
            n += 4;
        } else {
            tmp[n++] = 0x03;
            vec1PutU64(tmp + 1, static_cast<u64>(x));
            n += 8;
        }
        break;
    }
    case SQLITE_FLOAT:
        tmp[n++] = 0x04;
        vec1PutU64(tmp + 1, doubleBits(sqlite3_value_double(v)));
        n += 8;
        break;
    default: {
        const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
        // The text must be fetched before sqlite3_value_bytes is called, since fetching may
        // convert it to UTF-8 and so change its length.
        const void* p = text ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
        i64 len = sqlite3_value_bytes(v);
        // Text gives an odd number and a blob an even one, both at least 5 and so clear of the
        // tags 0 to 4. Three bytes of text give 2*3+5 = 11, and a three-byte blob gives 12.
        n = vec1PutVarint(tmp, static_cast<u64>(2 * len + (text ? 5 : 6)));
        int rc = vec1BufferGrow(buf, n + len);
        if (rc != SQLITE_OK) return rc;
        std::memcpy(buf->p + buf->n, tmp, static_cast<size_t>(n));
        // SQLite returns a null pointer for an empty blob, and memcpy must not be given one even
        // for zero bytes.
        if (len) std::memcpy(buf->p + buf->n + n, p, static_cast<size_t>(len));
        buf->n += n + len;
        return SQLITE_OK;
    }
    }
    return vec1BufferAppend(buf, tmp, n);
}

// Narrows the set of fixed-width formats that could still hold the whole column: bit 2 is
// one-byte, bit 4 is four-byte and bit 8 is real. Fit bits are only ever cleared here, so the
// order of values does not matter. After 7 and 300, bit 2 is gone and bits 4 and 8 remain; a later
// 1.5 leaves just bit 8.
void vec1MetaValueUpdateFlags(const u8* enc, u32* flags) {
    switch (enc[0]) {
    case 0x00:
        *flags |= VEC1_META_HASNULL;
        break;
    case 0x01:
        break;
    case 0x02:
        *flags &= ~2u;
        break;
    case 0x04:
        *flags &= ~6u;
        break;
    // Text, blobs and eight-byte integers rule out all three formats. A double cannot hold every
    // 64-bit integer exactly, so real is no substitute for the last of these.
    default:
        *flags &= ~14u;
        break;
    }
}

// Returns the full size of the value at p, header included, or 0 if the input is empty, malformed
// or runs past end. A real value takes at least one byte, so 0 cannot be mistaken for a size.
int vec1MetaEncodedSize(const u8* p, const u8* end) {
    if (p >= end) return 0;
    static const int kFixed[] = {1, 2, 5, 9, 9};
    int n = 0;
    if (p[0] <= 4) {
        n = kFixed[p[0]];
    } else {
        u64 v = 0;
        int h = vec1GetVarint(p, end, &v);
        // Values below 5 are refused because the subtraction on the next line is unsigned and
        // would wrap to a huge length.
        if (h == 0 || v < 5) return 0;
        // Integer division drops the text/blob bit: 11 and 12 both give a length of 3.
        u64 len = (v - 5) / 2;
        // Compared as u64 before the cast to int, so an oversized length is refused instead of
        // being cut down to a plausible one.
        if (len > static_cast<u64>(end - p)) return 0;
        n = h + static_cast<int>(len);
    }
    return n <= end - p ? n : 0;
}

// Decodes the value at *pi and moves *pi past it; on a corrupt value *pi stays where it was. Text
// and blob results point into list, so they last only as long as that memory does.
int vec1MetaValueRead(const u8* list, i64 nList, int format, i64* pi, Vec1MetaValue* out) {
    *out = Vec1MetaValue{};
    const u8* p = list + *pi;
    const u8* end = list + nList;
    int w = fixedWidth(format);
    if (w) {
        if (end - p < w) return SQLITE_CORRUPT_VTAB;
        *pi += w;
        if (format == VEC1_META_1BYTEINT) {
            if (p[0] == 0xFF) out->eType = SQLITE_NULL;
            else out->eType = SQLITE_INTEGER, out->iVal = p[0];
        } else if (format == VEC1_META_4BYTEINT) {
            u32 u = vec1GetU32(p);
            if (u == 0x7FFFFFFF) out->eType = SQLITE_NULL;
            else out->eType = SQLITE_INTEGER, out->iVal = static_cast<std::int32_t>(u);
        } else {
            u64 u = vec1GetU64(p);
            if (u == VEC1_REAL_NULL) out->eType = SQLITE_NULL;
            else out->eType = SQLITE_FLOAT, out->rVal = bitsDouble(u);
        }
        return SQLITE_OK;
    }
    int n = vec1MetaEncodedSize(p, end);
    if (n == 0) return SQLITE_CORRUPT_VTAB;
    *pi += n;
    switch (p[0]) {
    case 0x00:
        out->eType = SQLITE_NULL;
        break;
    case 0x01:
        out->eType = SQLITE_INTEGER;
        out->iVal = p[1];
        break;
    case 0x02:
        out->eType = SQLITE_INTEGER;
        out->iVal = static_cast<std::int32_t>(vec1GetU32(p + 1));
        break;
    case 0x03:
        out->eType = SQLITE_INTEGER;
        out->iVal = static_cast<i64>(vec1GetU64(p + 1));
        break;
    case 0x04:
        out->eType = SQLITE_FLOAT;
        out->rVal = bitsDouble(vec1GetU64(p + 1));
        break;
    default: {
        u64 v = 0;
        int h = vec1GetVarint(p, end, &v);
        // The low bit of the header tells the two kinds apart: 11 is text and 12 is a blob.
        out->eType = (v & 1) ? SQLITE_TEXT : SQLITE_BLOB;
        out->p = p + h;
        out->n = n - h;
        break;
    }
    }
    return SQLITE_OK;
}

// Adds bytes that are already in the generic encoding. col->format is not consulted, so the column
// must be generic when this is called. The flags change only if the append succeeded.
int vec1MetaColAppendEncoded(Vec1MetaCol* col, const u8* enc, int n) {
    int rc = vec1BufferAppend(&col->buf, enc, n);
    if (rc == SQLITE_OK) vec1MetaValueUpdateFlags(enc, &col->flags);
    return rc;
}

// Appends an SQL value in the column's current format. If a fixed-width column cannot hold it, the
// whole column is first rewritten in the generic encoding, and the value is then added on the
// generic path at the end.
int vec1MetaColAppend(Vec1MetaCol* col, sqlite3_value* v) {
    int w = fixedWidth(col->format);
    if (w) {
        int eType = sqlite3_value_type(v);
        i64 x = eType == SQLITE_INTEGER ? sqlite3_value_int64(v) : 0;
        u8 out[8];
        bool fits = false;
        if (eType == SQLITE_NULL) {
            fits = true;
            if (col->format == VEC1_META_1BYTEINT) out[0] = 0xFF;
            else if (col->format == VEC1_META_4BYTEINT) vec1PutU32(out, 0x7FFFFFFF);
            else vec1PutU64(out, VEC1_REAL_NULL);
            col->flags |= VEC1_META_HASNULL;
        } else if (col->format == VEC1_META_1BYTEINT) {
            if (eType == SQLITE_INTEGER && x >= 0 && x <= 254) fits = true, out[0] = static_cast<u8>(x);
        } else if (col->format == VEC1_META_4BYTEINT) {
            if (eType == SQLITE_INTEGER && x >= kInt4Min && x <= kInt4Max) fits = true, vec1PutU32(out, static_cast<u32>(x));
        } else {
            // Integers are accepted within the four-byte range, where a double is exact. This
            // matches the rule vec1MetaValueUpdateFlags applies when it leaves the real bit set
            // for them.
            if (eType == SQLITE_FLOAT) fits = true, vec1PutU64(out, doubleBits(sqlite3_value_double(v)));
            else if (eType == SQLITE_INTEGER && x >= kInt4Min && x <= kInt4Max)
                fits = true, vec1PutU64(out, doubleBits(static_cast<double>(x)));
        }
        if (fits) return vec1BufferAppend(&col->buf, out, w);

        // Back to the generic encoding: re-encode every stored value.
        Vec1Buffer gen;
        // Sized for the worst case of nine bytes per value, so the loop below needs no checks of
        // its own. Five four-byte values (buf.n = 28) ask for 8 + 45 + 16 = 69 bytes. If this
        // fails, the column is still untouched.
        int rc = vec1BufferGrow(&gen, 8 + (col->buf.n - 8) / w * 9 + 16);
        if (rc != SQLITE_OK) return rc;
        std::memcpy(gen.p, col->buf.p, 8);
        gen.n = 8;
        bool sawNull = false;
        for (i64 i = 8; i + w <= col->buf.n; i += w) {
            bool isNull = false;
            gen.n += genericFromFixed(col->format, col->buf.p + i, gen.p + gen.n, &isNull);
            sawNull = sawNull || isNull;
        }
        // Restores the fit bits implied by the old format: what fitted one byte also fits the two
        // wider ones. The new value then clears bits as usual. A one-byte column that receives 300
        // goes from 0x0E to 0x0C, so a flush can pack it as four-byte.
        u32 flags = col->format == VEC1_META_1BYTEINT ? 0x0E : col->format == VEC1_META_4BYTEINT ? 0x0C : 0x08;
        if (sawNull || (col->flags & VEC1_META_HASNULL)) flags |= VEC1_META_HASNULL;
        vec1BufferFree(&col->buf);
        col->buf = gen;
        col->flags = flags;
        col->format = VEC1_META_GENERIC;
    }
    // Kept as an offset because the append may move the buffer.
    i64 at = col->buf.n;
    int rc = vec1AppendMetaValue(&col->buf, v);
    if (rc == SQLITE_OK) vec1MetaValueUpdateFlags(col->buf.p + at, &col->flags);
    return rc;
}

// ---------------------------------------------------------------------------
// Bucket-list builder
// ---------------------------------------------------------------------------

i64 vec1ExpectedIdxSize(const Vec1Table* pTab, const u8* blob, i64 n) {
    if (n < 12) return -1;
    i64 count = vec1GetU32(blob + 4);
    i64 w = (blob[3] & 1) ? 8 : 4;
    i64 s = vec1CodeBytes(&pTab->mod);
    if (s) return 12 + count * w + (count + 15) / 16 * 16 * s;
    return 12 + count * w + count * 4 * static_cast<i64>(pTab->nElem);
}

// Returns 0 when the size agrees and 1 when it does not.
int vec1CheckIdxSize(const Vec1Table* pTab, const u8* blob, i64 n) {
    return vec1ExpectedIdxSize(pTab, blob, n) == n ? 0 : 1;
}

namespace {

// Empties the columns but keeps their allocations. The first 8 bytes of each buffer are reserved
// for the header that a flush fills in.
void resetMeta(Vec1BucketListBuilder* p) {
    for (int i = 0; i < p->nMeta; i++) {
        Vec1MetaCol& c = p->aMeta[i];
        c.buf.n = 8;
        c.flags = VEC1_FIT_INITIAL;
        c.format = VEC1_META_GENERIC;
    }
}

// Writes out the current list and prepares an empty one whose rowid width suits iRowid. The state
// is reset even if the flush failed, and the caller gets that error.
int startNewList(Vec1BucketListBuilder* p, i64 iRowid) {
    int rc = vec1ListBuilderFlush(p);
    p->sorted = 1;
    // The unsigned comparison sends negative rowids to the eight-byte form. 0xFFFFFFFF goes there
    // too, because it marks a deleted entry in a four-byte list.
    p->szRowid = static_cast<u64>(iRowid) < 0xFFFFFFFFULL ? 4 : 8;
    p->iListId = 0;
    p->nTomb = 0;
    resetMeta(p);
    return rc;
}

}  // namespace

int vec1ListBuilderInit(Vec1BucketListBuilder* p, Vec1Table* pTab, int bucket) {
    *p = Vec1BucketListBuilder{};
    p->pTab = pTab;
    p->bucket = bucket;
    const Vec1Model* mod = &pTab->mod;
    if (vec1ModelHasCodes(mod)) {
        p->eBlocked = (mod->hdr.flags & VEC1_MODEL_BITQUANT) ? VEC1_BLOCKED_BQ : VEC1_BLOCKED_PQ;
        p->szCode = vec1CodeBytes(mod);
    } else {
        p->eBlocked = VEC1_UNBLOCKED;
        p->szCode = 4 * pTab->nElem;
    }
    p->nMeta = pTab->nMeta;
    if (p->nMeta) {
        p->aMeta = static_cast<Vec1MetaCol*>(sqlite3_malloc64(sizeof(Vec1MetaCol) * static_cast<u64>(p->nMeta)));
        if (!p->aMeta) {
            // Keeps vec1ListBuilderFree from walking an array that was never allocated.
            p->nMeta = 0;
            return SQLITE_NOMEM;
        }
        // All columns are constructed before any buffer is grown, so if a grow fails part way,
        // vec1ListBuilderFree still finds valid objects in the whole array.
        for (int i = 0; i < p->nMeta; i++) new (&p->aMeta[i]) Vec1MetaCol();
        for (int i = 0; i < p->nMeta; i++) {
            if (vec1BufferGrow(&p->aMeta[i].buf, 8) != SQLITE_OK) return SQLITE_NOMEM;
            std::memset(p->aMeta[i].buf.p, 0, 8);
        }
        resetMeta(p);
    }
    p->bInit = true;
    return SQLITE_OK;
}

// Releases the buffers and clears the whole struct, pTab included, so the builder needs
// vec1ListBuilderInit before it is used again. Unflushed entries are dropped.
void vec1ListBuilderFree(Vec1BucketListBuilder* p) {
    vec1BufferFree(&p->bufRowid);
    vec1BufferFree(&p->payload);
    for (int i = 0; i < p->nMeta; i++) vec1BufferFree(&p->aMeta[i].buf);
    sqlite3_free(p->aMeta);
    *p = Vec1BucketListBuilder{};
}

i64 vec1BuilderRowid(const Vec1BucketListBuilder* p, i64 i) {
    const u8* a = p->bufRowid.p + i * p->szRowid;
    return p->szRowid == 4 ? static_cast<i64>(vec1GetU32(a)) : static_cast<i64>(vec1GetU64(a));
}

// Adds a rowid and its code, flushing first if the entry does not suit the current list. Metadata
// is not handled here: the caller appends one value per column for each entry, and must do so
// after this call, because a flush in here empties the columns.
int vec1ListBuilderAdd(Vec1BucketListBuilder* p, i64 iRowid, const u8* aCode) {
    int rc = SQLITE_OK;
    const u64 u = static_cast<u64>(iRowid);
    // A new list is needed when the rowid is too wide for four bytes, when it equals the deleted
    // marker (0xFFFFFFFF or, in eight-byte lists, 0), or when the block would overflow. Metadata
    // does not count towards blocksize. An entry that is too big by itself still goes into an
    // empty list.
    if ((p->szRowid == 4 && u > 0xFFFFFFFEULL) || (p->szRowid == 8 && iRowid == 0) ||
        p->pTab->blocksize < p->szRowid + p->szCode + p->bufRowid.n + p->payload.n) {
        rc = startNewList(p, iRowid);
        if (rc != SQLITE_OK) return rc;
    }
    const i64 n = vec1BuilderCount(p);
    const i64 S = p->szCode;
    if (n == 0) {
        p->first = p->last = iRowid;
    } else if (iRowid < p->last) {
        // Once cleared, the flag stays cleared for this list. A rowid equal to the last one still
        // counts as sorted.
        p->sorted = 0;
        if (iRowid < p->first) p->first = iRowid;
    } else {
        p->last = iRowid;
    }
    if (p->eBlocked == VEC1_UNBLOCKED) {
        rc = vec1BufferAppend(&p->payload, aCode, S);
    } else {
        // Codes are stored in blocks of 16 entries. Each 16th entry opens a new block, zeroed so
        // that unfilled places hold no stray bytes.
        if (n % 16 == 0) {
            rc = vec1BufferGrow(&p->payload, 16 * S);
            if (rc == SQLITE_OK) {
                std::memset(p->payload.p + p->payload.n, 0, static_cast<size_t>(16 * S));
                p->payload.n += 16 * S;
            }
        }
        if (rc == SQLITE_OK) {
            u8* blk = p->payload.p + (n / 16) * 16 * S;
            const i64 r = n % 16;
            i64 k = 0;
            // In this layout the first 4 bytes of each code stay together, filling the first 64
            // bytes of the block. Interleaving then starts at k = 4, which is offset 64.
            if (p->eBlocked == VEC1_BLOCKED_BQ) {
                std::memcpy(blk + 4 * r, aCode, 4);
                k = 4;
            }
            // Byte k of all 16 codes lies side by side. For n = 18 and S = 8, the block starts at
            // 128 and r is 2, so byte 3 goes to 128 + 16*3 + 2 = 178.
            for (; k < S; k++) blk[16 * k + r] = aCode[k];
        }
    }
    if (rc == SQLITE_OK) {
        u8 tmp[8];
        if (p->szRowid == 4) vec1PutU32(tmp, static_cast<u32>(u));
        else vec1PutU64(tmp, u);
        rc = vec1BufferAppend(&p->bufRowid, tmp, p->szRowid);
    }
    return rc;
}

// Writes the list row first and then one row per metadata column, since the metadata keys are
// built from the list's id. Afterwards the builder is empty and has no list id.
int vec1ListBuilderFlush(Vec1BucketListBuilder* p) {
    Vec1Table* pTab = p->pTab;
    const i64 n = vec1BuilderCount(p);
    sqlite3_stmt* pStmt = nullptr;
    int rc = SQLITE_OK;
    if (n == 0) {
        // A loaded list whose entries have all been removed is deleted instead of being stored
        // empty.
        if (p->iListId) {
            rc = vec1GetStmt(pTab, VEC1_STMT_DELETE_IDX, &pStmt);
            if (rc == SQLITE_OK) {
                sqlite3_bind_int64(pStmt, 1, p->iListId);
                sqlite3_step(pStmt);
                // sqlite3_reset reports the error of the preceding step, so the result of
                // sqlite3_step need not be looked at.
                rc = sqlite3_reset(pStmt);
                if (rc != SQLITE_OK) vec1SetDbError(pTab);
            }
        }
        p->iListId = 0;
        p->sorted = 1;
        p->nTomb = 0;
        return rc;
    }
    const i64 nBlob = 12 + p->bufRowid.n + p->payload.n;
    u8* blob = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(nBlob)));
    if (!blob) return SQLITE_NOMEM;
    blob[0] = blob[1] = blob[2] = 0;
    // Bit 0 marks eight-byte rowids and bit 1 a sorted list, so a sorted list with wide rowids has
    // 3 here.
    blob[3] = static_cast<u8>((p->szRowid == 8 ? 1 : 0) | (p->sorted ? 2 : 0));
    vec1PutU32(blob + 4, static_cast<u32>(n));
    vec1PutU32(blob + 8, p->nTomb);
    std::memcpy(blob + 12, p->bufRowid.p, static_cast<size_t>(p->bufRowid.n));
    if (p->payload.n) std::memcpy(blob + 12 + p->bufRowid.n, p->payload.p, static_cast<size_t>(p->payload.n));
    rc = vec1GetStmt(pTab, VEC1_STMT_REPLACE_IDX, &pStmt);
    if (rc == SQLITE_OK) {
        // A list that was loaded keeps its id. A new one binds NULL and takes the id that SQLite
        // reports after the insert.
        if (p->iListId) sqlite3_bind_int64(pStmt, 1, p->iListId);
        else sqlite3_bind_null(pStmt, 1);
        sqlite3_bind_int(pStmt, 2, p->bucket);
        sqlite3_bind_int64(pStmt, 3, p->first);
        sqlite3_bind_int64(pStmt, 4, p->last);
        sqlite3_bind_blob64(pStmt, 5, blob, static_cast<u64>(nBlob), SQLITE_STATIC);
        sqlite3_step(pStmt);
        rc = sqlite3_reset(pStmt);
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the binding has to go
        // before blob is freed.
        sqlite3_clear_bindings(pStmt);
        if (rc != SQLITE_OK) vec1SetDbError(pTab);
        else p->iListId = sqlite3_last_insert_rowid(pTab->db);
    }
    sqlite3_free(blob);

    for (int i = 0; rc == SQLITE_OK && i < p->nMeta; i++) {
        Vec1MetaCol& c = p->aMeta[i];
        if (c.format == VEC1_META_GENERIC && (c.flags & 14u)) {
            // Picks the narrowest format still possible. The values 7, NULL and 300 leave bits 4
            // and 8, so they are packed as four-byte integers in 8 + 3*4 = 20 bytes.
            int fmt = (c.flags & 2u) ? VEC1_META_1BYTEINT : (c.flags & 4u) ? VEC1_META_4BYTEINT : VEC1_META_REAL;
            int w = fixedWidth(fmt);
            Vec1Buffer fixed;
            rc = vec1BufferGrow(&fixed, 8 + n * w);
            if (rc != SQLITE_OK) break;
            fixed.n = 8 + n * w;
            const u8* q = c.buf.p + 8;
            const u8* end = c.buf.p + c.buf.n;
            for (i64 e = 0; e < n; e++) {
                int sz = vec1MetaEncodedSize(q, end);
                // The column holds fewer well-formed values than the list has entries.
                if (sz == 0) {
                    rc = SQLITE_CORRUPT_VTAB;
                    break;
                }
                fixedFromGeneric(fmt, q, fixed.p + 8 + e * w);
                q += sz;
            }
            if (rc != SQLITE_OK) {
                vec1BufferFree(&fixed);
                break;
            }
            vec1BufferFree(&c.buf);
            c.buf = fixed;
            c.format = fmt;
        }
        // The header records the format and whether NULLs occur, followed by the entry count that
        // a load compares with the list.
        vec1PutU32(c.buf.p, static_cast<u32>(c.format) | (c.flags & VEC1_META_HASNULL));
        vec1PutU32(c.buf.p + 4, static_cast<u32>(n));
        rc = vec1GetStmt(pTab, VEC1_STMT_REPLACE_META, &pStmt);
        if (rc == SQLITE_OK) {
            // Combines list and column into one key: list 5, column 2 gives 1282. Keys stay
            // distinct as long as i is below 256.
            sqlite3_bind_int64(pStmt, 1, p->iListId * 256 + i);
            sqlite3_bind_blob64(pStmt, 2, c.buf.p, static_cast<u64>(c.buf.n), SQLITE_STATIC);
            sqlite3_step(pStmt);
            rc = sqlite3_reset(pStmt);
            sqlite3_clear_bindings(pStmt);
            if (rc != SQLITE_OK) vec1SetDbError(pTab);
        }
        // Only the length is reset. Format and flags keep their values until resetMeta or a load
        // sets them.
        c.buf.n = 8;
    }
    p->bufRowid.n = 0;
    p->payload.n = 0;
    p->iListId = 0;
    p->sorted = 1;
    p->nTomb = 0;
    return rc;
}

// Removes deleted entries and any entry with iRowid by sliding the rest down in place, in rowids,
// payload and metadata alike. Nothing is written to the database; that is left to a flush.
int vec1ListBuilderCompress(Vec1BucketListBuilder* p, i64 iRowid) {
    const i64 n = vec1BuilderCount(p);
    const i64 S = p->szCode;
    // The deleted marker depends on the rowid width, as in vec1ListBuilderAdd.
    const i64 tomb = p->szRowid == 4 ? 0xFFFFFFFFLL : 0;
    // Metadata read and write cursors per column.
    i64 aRead[VEC1_MAX_META_COLUMNS];
    i64 aWrite[VEC1_MAX_META_COLUMNS];
    for (int c = 0; c < p->nMeta; c++) aRead[c] = aWrite[c] = 8;
    i64 kept = 0;
    i64 first = std::numeric_limits<i64>::max();
    i64 last = std::numeric_limits<i64>::min();
    for (i64 e = 0; e < n; e++) {
        const i64 r = vec1BuilderRowid(p, e);
        const bool keep = r != tomb && r != iRowid;
        for (int c = 0; c < p->nMeta; c++) {
            Vec1MetaCol& col = p->aMeta[c];
            i64 w = fixedWidth(col.format);
            if (!w) w = vec1MetaEncodedSize(col.buf.p + aRead[c], col.buf.p + col.buf.n);
            if (w == 0 || aRead[c] + w > col.buf.n) return SQLITE_CORRUPT_VTAB;
            if (keep) {
                std::memmove(col.buf.p + aWrite[c], col.buf.p + aRead[c], static_cast<size_t>(w));
                aWrite[c] += w;
            }
            // The read cursor moves on for dropped entries as well; otherwise the column would
            // fall out of step with the rowids.
            aRead[c] += w;
        }
        if (!keep) continue;
        // kept never exceeds e, so a move overwrites only entries that were already handled. Until
        // the first entry is dropped, both are equal and nothing needs to move.
        if (kept != e) {
            std::memmove(p->bufRowid.p + kept * p->szRowid, p->bufRowid.p + e * p->szRowid,
                         static_cast<size_t>(p->szRowid));
            if (p->eBlocked == VEC1_UNBLOCKED) {
                std::memmove(p->payload.p + kept * S, p->payload.p + e * S, static_cast<size_t>(S));
            } else {
                // Source and target may lie in different blocks. After one drop, entry 16 moves
                // from place 0 of block 1 to place 15 of block 0.
                u8* src = p->payload.p + (e / 16) * 16 * S;
                u8* dst = p->payload.p + (kept / 16) * 16 * S;
                i64 rs = e % 16, rd = kept % 16, k = 0;
                if (p->eBlocked == VEC1_BLOCKED_BQ) {
                    std::memmove(dst + 4 * rd, src + 4 * rs, 4);
                    k = 4;
                }
                for (; k < S; k++) dst[16 * k + rd] = src[16 * k + rs];
            }
        }
        if (r < first) first = r;
        if (r > last) last = r;
        kept++;
    }
    for (int c = 0; c < p->nMeta; c++) p->aMeta[c].buf.n = aWrite[c];
    p->bufRowid.n = kept * p->szRowid;
    // Rounded up to whole blocks, as vec1ExpectedIdxSize requires: 17 kept entries still take up
    // 32 code places.
    p->payload.n = p->eBlocked == VEC1_UNBLOCKED ? kept * S : (kept + 15) / 16 * 16 * S;
    // If nothing was kept, these hold the extreme start values. They go unused, since a flush of
    // an empty list does not bind them and the next add sets both. The sorted flag can stay,
    // because removal does not change the order.
    p->first = first;
    p->last = last;
    p->nTomb = 0;
    return SQLITE_OK;
}

// Replaces the builder's contents with a stored list, dropping any unflushed entries. The builder
// must have been initialised, as pTab and the metadata columns come from there.
int vec1ListBuilderLoad(Vec1BucketListBuilder* p, i64 iListId, i64 first, i64 last, const u8* blob, i64 n) {
    Vec1Table* pTab = p->pTab;
    // Must come first: it ties the count in the header to n, which keeps the copies below inside
    // blob.
    if (vec1CheckIdxSize(pTab, blob, n)) return SQLITE_CORRUPT_VTAB;
    const i64 count = vec1GetU32(blob + 4);
    p->nTomb = vec1GetU32(blob + 8);
    p->szRowid = (blob[3] & 1) ? 8 : 4;
    p->sorted = (blob[3] & 2) ? 1 : 0;
    // Remembering the id makes the next flush replace this row instead of adding another.
    p->iListId = iListId;
    p->first = first;
    p->last = last;
    p->bufRowid.n = 0;
    p->payload.n = 0;
    int rc = vec1BufferAppend(&p->bufRowid, blob + 12, count * p->szRowid);
    if (rc == SQLITE_OK) rc = vec1BufferAppend(&p->payload, blob + 12 + count * p->szRowid, n - 12 - count * p->szRowid);
    for (int i = 0; rc == SQLITE_OK && i < p->nMeta; i++) {
        Vec1MetaCol& c = p->aMeta[i];
        rc = vec1ReadMeta(pTab, &c.buf, iListId, i);
        if (rc != SQLITE_OK) break;
        c.flags = vec1GetU32(c.buf.p);
        // Takes the format from the fourth byte, which relies on vec1PutU32 storing the low byte
        // last.
        c.format = c.buf.p[3] & 0x0F;
        // The list must hold exactly one well-formed value per entry.
        if (vec1GetU32(c.buf.p + 4) != static_cast<u32>(count)) {
            rc = SQLITE_CORRUPT_VTAB;
        } else if (int w = fixedWidth(c.format)) {
            // The size must match exactly, so both missing and surplus bytes are refused.
            if (c.buf.n != 8 + count * w) rc = SQLITE_CORRUPT_VTAB;
        } else if (c.format != VEC1_META_GENERIC) {
            rc = SQLITE_CORRUPT_VTAB;
        } else {
            i64 at = 8;
            for (i64 e = 0; e < count && rc == SQLITE_OK; e++) {
                int sz = vec1MetaEncodedSize(c.buf.p + at, c.buf.p + c.buf.n);
                if (sz == 0) rc = SQLITE_CORRUPT_VTAB;
                at += sz;
            }
            // All count values were readable, but bytes left over after them also make the column
            // corrupt.
            if (rc == SQLITE_OK && at != c.buf.n) rc = SQLITE_CORRUPT_VTAB;
        }
    }
    return rc;
}

}  // namespace tovrin::detail

// Scalar SQL functions: vector/JSON conversion, distances and settings.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tovrin::detail {

namespace {

// Provides the scalar SQL functions over vectors held as blobs of 4-byte elements, and binds them
// to a connection from one table. The JSON functions work on the argument's own bytes, while the
// two distance functions first copy both arguments through vectorPair and then run a kernel.
// configFunc reads and changes the Vec1Shared that registration passes in as user data, so that
// struct must outlive the registered functions. Results built in allocated memory go to SQLite
// together with sqlite3_free, after which the function no longer owns them.
void infoFunc(sqlite3_context* ctx, int, sqlite3_value**) {
    char* z = sqlite3_mprintf("version %s (%s, %s)", "0.7", vec1Kernels().name, "multi-threaded");
    if (!z) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_text(ctx, z, -1, sqlite3_free);
}

void toJson(sqlite3_context* ctx, sqlite3_value* v, bool asInt) {
    const int b = sqlite3_value_bytes(v);
    const u8* p = static_cast<const u8*>(sqlite3_value_blob(v));
    // An empty vector is refused as well, so the loop below runs at least once and the opening
    // bracket is always written. A blob of 6 bytes fails the multiple-of-four test.
    if (b == 0 || b % 4 != 0 || !p) {
        sqlite3_result_error(ctx, "vec1: invalid vector argument", -1);
        return;
    }
    // Appends are not checked one by one: the string object remembers a failed allocation, and its
    // error code is read once at the end.
    sqlite3_str* s = sqlite3_str_new(sqlite3_context_db_handle(ctx));
    for (int i = 0; i < b / 4; i++) {
        const char* sep = i == 0 ? "[" : ",";
        if (asInt) {
            std::int32_t x;
            std::memcpy(&x, p + 4 * i, 4);
            sqlite3_str_appendf(s, "%s%d", sep, x);
        } else {
            float f;
            std::memcpy(&f, p + 4 * i, 4);
            // %g keeps six significant digits, so 0.123456789 comes out as 0.123457 and a round
            // trip through JSON can lose precision.
            sqlite3_str_appendf(s, "%s%g", sep, static_cast<double>(f));
        }
    }
    sqlite3_str_appendall(s, "]");
    // The error code has to be read before sqlite3_str_finish, which destroys the string object.
    int rc = sqlite3_str_errcode(s);
    char* z = sqlite3_str_finish(s);
    if (rc != SQLITE_OK || !z) {
        sqlite3_free(z);
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_text(ctx, z, -1, sqlite3_free);
}

void toJsonFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { toJson(ctx, argv[0], false); }
void toJsonIFunc(sqlite3_context* ctx, int, sqlite3_value** argv) { toJson(ctx, argv[0], true); }

void fromJsonFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* z = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const i64 L = sqlite3_value_bytes(argv[0]);
    // At least one float: an allocation of zero bytes would read as out of memory.
    const i64 nMax = L / 2 > 0 ? L / 2 : 1;
    // Half the text length bounds the element count, since each number needs at least one
    // character plus a comma or bracket: "[1,2]" has 5 bytes, giving room for 2 floats.
    float* a = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nMax) * sizeof(float)));
    if (!a) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    bool ok = z != nullptr;
    i64 n = 0;
    const char* p = z;
    const char* end = z ? z + L : nullptr;
    auto skip = [&] {
        while (p < end && *p == ' ') p++;
    };
    if (ok) {
        skip();
        ok = p < end && *p == '[';
        if (ok) p++;
    }
    while (ok) {
        skip();
        char* q = nullptr;
        double d = std::strtod(p, &q);
        // No progress by strtod means no number was there, which refuses "[]" and "[1,]"; the
        // count test keeps the write below inside the array.
        if (q == p || q > end || n >= nMax) {
            ok = false;
            break;
        }
        a[n++] = static_cast<float>(d);
        p = q;
        skip();
        if (p < end && *p == ',') {
            p++;
            continue;
        }
        if (p < end && *p == ']') {
            p++;
            break;
        }
        ok = false;
    }
    if (ok) {
        skip();
        // Only spaces may follow the closing bracket, so "[1] x" is an error.
        ok = p == end;
    }
    if (!ok) {
        sqlite3_free(a);
        sqlite3_result_error(ctx, "error parsing json vector", -1);
        return;
    }
    sqlite3_result_blob64(ctx, a, static_cast<u64>(n) * sizeof(float), sqlite3_free);
}

// Copies both arguments into aligned float arrays; false on a bad pair.
bool vectorPair(sqlite3_context* ctx, sqlite3_value** argv, const char* zErr, float** pa, float** pb, int* pn) {
    const int na = sqlite3_value_bytes(argv[0]);
    const void* a = sqlite3_value_blob(argv[0]);
    const int nb = sqlite3_value_bytes(argv[1]);
    const void* b = sqlite3_value_blob(argv[1]);
    // Two zero-length arguments pass this test and yield n = 0; the 4 extra bytes below keep their
    // allocations from being empty.
    if (na % 4 != 0 || na != nb) {
        sqlite3_result_error(ctx, zErr, -1);
        return false;
    }
    *pa = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(na) + 4));
    *pb = static_cast<float*>(sqlite3_malloc64(static_cast<u64>(nb) + 4));
    if (!*pa || !*pb) {
        sqlite3_free(*pa);
        sqlite3_free(*pb);
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    if (na) {
        std::memcpy(*pa, a, static_cast<size_t>(na));
        std::memcpy(*pb, b, static_cast<size_t>(nb));
    }
    *pn = na / 4;
    return true;
}

void l2Func(sqlite3_context* ctx, int, sqlite3_value** argv) {
    float *a = nullptr, *b = nullptr;
    int n = 0;
    if (!vectorPair(ctx, argv, "vec1_l2_distance: bad arguments", &a, &b, &n)) return;
    sqlite3_result_double(ctx, vec1Kernels().l2(a, b, n));
    sqlite3_free(a);
    sqlite3_free(b);
}

void cosFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    float *a = nullptr, *b = nullptr;
    int n = 0;
    if (!vectorPair(ctx, argv, "vec1_cos_distance: bad arguments", &a, &b, &n)) return;
    Vec1Sums3 s = vec1Kernels().cosSums(a, b, n);
    double r = 1.0;
    // A zero vector has no direction, so its distance stays 1.0 and a division by zero is avoided.
    // Otherwise a dot of 6 with norms 4 and 9 gives 1 - 6 / 6 = 0.
    if (s.normA != 0.0f && s.normB != 0.0f) {
        r = 1.0 - static_cast<double>(s.dot) / std::sqrt(static_cast<double>(s.normA) * static_cast<double>(s.normB));
    }
    sqlite3_result_double(ctx, r);
    sqlite3_free(a);
    sqlite3_free(b);
}

void configFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* pShared = static_cast<Vec1Shared*>(sqlite3_user_data(ctx));
    const char* zName = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (zName && sqlite3_stricmp(zName, "nthread") == 0) {
        if (argc == 2) {
            // Read in 64 bits: a 32-bit read would turn 4294967297 into 1.
            i64 v = sqlite3_value_int64(argv[1]);
            if (v < 1 || v > VEC1_MAX_THREAD) {
                char* z = sqlite3_mprintf("vec1: nthread requires an integer value between 1 and %d", VEC1_MAX_THREAD);
                sqlite3_result_error(ctx, z ? z : "", -1);
                sqlite3_free(z);
                return;
            }
            pShared->nThread = static_cast<int>(v);
        }
        sqlite3_result_int(ctx, pShared->nThread);
        return;
    }
    if (zName && sqlite3_stricmp(zName, "nprobe") == 0) {
        if (argc == 2) {
            double v = sqlite3_value_double(argv[1]);
            // Written as a negated test so that NaN is refused too; NULL and non-numeric text read
            // as 0.0 and also end here.
            if (!(v > 0.0)) {
                sqlite3_result_error(ctx, "vec1: nprobe requires a value larger than 0.0", -1);
                return;
            }
            pShared->fNprobe = v;
        }
        sqlite3_result_double(ctx, pShared->fNprobe);
        return;
    }
    char* z = sqlite3_mprintf("vec1: no such parameter: %s", zName ? zName : "");
    sqlite3_result_error(ctx, z ? z : "", -1);
    sqlite3_free(z);
}

struct FuncDef {
    const char* zName;
    int nArg;
    void (*xFunc)(sqlite3_context*, int, sqlite3_value**);
};

// SQLite registers each pair of name and argument count separately, so vec1_config needs one row
// for reading and one for setting.
const FuncDef kFuncs[] = {
    {"vec1_info", 0, infoFunc},          {"vec1_to_json", 1, toJsonFunc},   {"vec1_from_json", 1, fromJsonFunc},
    {"vec1_l2_distance", 2, l2Func},     {"vec1_cos_distance", 2, cosFunc}, {"vec1_config", 1, configFunc},
    {"vec1_config", 2, configFunc},      {"vec1_to_json_f", 1, toJsonFunc}, {"vec1_to_json_i", 1, toJsonIFunc},
};

}  // namespace

int vec1RegisterFunctions(sqlite3* db, Vec1Shared* pShared) {
    int rc = SQLITE_OK;
    for (const FuncDef& f : kFuncs) {
        // The first failure stops further registrations but leaves those already made in place.
        if (rc == SQLITE_OK) rc = sqlite3_create_function(db, f.zName, f.nArg, SQLITE_UTF8, pShared, f.xFunc, nullptr, nullptr);
    }
    return rc;
}

void vec1UnregisterFunctions(sqlite3* db) {
    // Null callbacks make SQLite drop the function with this name, argument count and encoding.
    // The names after the loop are not in kFuncs and are dropped one by one.
    for (const FuncDef& f : kFuncs) sqlite3_create_function(db, f.zName, f.nArg, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
    sqlite3_create_function(db, "vec1_integrity_check", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
    for (int nArg = 1; nArg <= 2; nArg++) {
        sqlite3_create_function(db, "vec1_train", nArg, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace tovrin::detail

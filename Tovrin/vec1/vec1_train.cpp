// The vec1_train aggregate: collects training vectors, reads and resolves
// the options, and in its final step trains an OPQ rotation, a coarse
// quantiser and product-quantiser codebooks (or a bit quantiser's settings)
// into a model blob for "rebuild". Parallel phases run on the worker pool;
// random draws, progress calls and every other SQLite call stay here.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

namespace tovrin::detail {

namespace {

// vec1Ann1TrainCfg turns a key into its index in this table and switches on it as an Option, so
// both lists must keep the same order. An entry added to just one of them would send values to the
// wrong field.
const char* const kOptionNames[] = {"distance", "codesize", "nbucket",  "quantizer", "nthread",   "svd_verify",
                                    "opq",      "progress", "residual", "wht",       "nopq_round"};
enum Option { optDistance, optCodesize, optNbucket, optQuantizer, optNthread, optSvdVerify, optOpq, optProgress,
              optResidual, optWht, optNopqRound, optCount };
// The index found here is stored directly in TrainOptions::quantizer and compared with the
// Quantizer values, so the order of the two must match.
const char* const kQuantizerNames[] = {"none", "pq", "opq", "bq"};
enum Quantizer { quantNone, quantPq, quantOpq, quantBq };
// Distances are stored as index plus one: "l2" gives 1 and "cos" gives 2. The order therefore has
// to follow the VEC1_DISTANCE constants that train() and the model header use.
const char* const kDistanceNames[] = {"l2", "cos"};

// Slots of Vec1Train::aTick. tickTotal is the denominator of the closing percentages and the
// others are shares of it; a new phase goes before tickCount, which sizes the array.
enum Phase { tickTotal, tickRotCodebooks, tickRotCovariance, tickRotJacobi, tickRotVectors, tickCoarseInit,
             tickCoarseKmeans, tickResiduals, tickCodebooks, tickCount };

// In quantizer, opq and wht, -1 means the caller gave nothing, which differs from an explicit 0.
// resolveOptions settles quantizer and wht after parsing, so code before that call must not rely
// on them.
struct TrainOptions {
    int distance = VEC1_DISTANCE_L2;
    int codesize = -1;  // -1: unset
    // 0 means no coarse quantiser. The parser accepts 0 or 2 to 65536, so a value of 1 does not
    // occur.
    int nbucket = 0;
    int quantizer = -1;
    int nthread = 0;  // 0: the connection's thread count
    int svdVerify = 0;
    // Consulted just when no quantizer was named and a positive codesize was given: 1 then selects
    // "opq", while 0 or -1 selects "pq".
    int opq = -1;
    // Owned string from the SQLite allocator. A repeated key replaces it and freeTrain releases
    // it.
    char* zProgress = nullptr;
    int residual = 1;
    int wht = -1;
    int nopqRound = 5;
};

}  // namespace

// State of one aggregate group. trainStep creates it on the first accepted row, later rows append
// to vectors, and trainFinal trains from it and frees it.
struct Vec1Train {
    Vec1Shared* pShared = nullptr;
    // Dimensions per vector, fixed by the first row; later rows must have the same length.
    int nElem = 0;
    Vec1VectorSet vectors;
    TrainOptions opt;
    // Dimensions per sub-vector for the product quantisers, 8 or 16 for "bq", and 0 without a
    // quantiser.
    int nCodeElem = 0;
    int nThread = 1;
    sqlite3_stmt* pProgress = nullptr;
    // Null during the step calls and set by trainFinal just before train(). failWith and trainLog
    // report through it, so trainStep has to report its errors on its own context instead.
    sqlite3_context* ctx = nullptr;
    // Sticky status: once it is not SQLITE_OK, further rows are ignored, the later phases are
    // skipped and no model is returned.
    int rc = SQLITE_OK;
    // The percentage given to the progress function is nStepDone * 100 / nStep, so nStep must stay
    // at least 1, and the increments in train() and opqRounds must add up to it.
    int nStep = 1;
    int nStepDone = 0;
    i64 aTick[tickCount] = {};
    // Stays null when nThread is 1; the phases pass it to the queue functions either way.
    Vec1JobQueue* pool = nullptr;
    // Owned here until train() hands it to SQLite and clears the pointer.
    u8* aBlob = nullptr;
    i64 nBlob = 0;
};

namespace {

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

int integerOption(int eType, i64 iVal, const char* zName, int lo, int hi, bool zeroToo, int* pOut, char** pzErr) {
    // The type is tested as well as the range, so the text "32" or the float 32.0 is refused.
    // zeroToo admits 0 beside a range that starts higher, as for nbucket with 2 to 65536.
    if (eType == SQLITE_INTEGER && ((iVal >= lo && iVal <= hi) || (zeroToo && iVal == 0))) {
        *pOut = static_cast<int>(iVal);
        return SQLITE_OK;
    }
    *pzErr = sqlite3_mprintf("vec1: %s must be set to an integer value between %d and %d%s", zName, lo, hi,
                             zeroToo ? ", or 0" : "");
    return SQLITE_ERROR;
}

int booleanOption(int eType, i64 iVal, const char* zName, int* pOut, char** pzErr) {
    if (eType == SQLITE_INTEGER && (iVal == 0 || iVal == 1)) {
        *pOut = static_cast<int>(iVal);
        return SQLITE_OK;
    }
    *pzErr = sqlite3_mprintf("vec1: %s must be set to a boolean value", zName);
    return SQLITE_ERROR;
}

// Called by vec1ParseJsonConfig with one key and value at a time; ctx is the TrainOptions being
// filled. An error return leaves a message in pzErr, which trainStep reports and frees.
int vec1Ann1TrainCfg(void* ctx, const char* key, int eType, i64 iVal, const char* zText, char** pzErr, double rVal) {
    auto* opt = static_cast<TrainOptions*>(ctx);
    if (!key) {
        *pzErr = sqlite3_mprintf("vec1: training options must be a JSON object");
        return SQLITE_ERROR;
    }
    int iOpt = 0;
    if (vec1ConfigEnum(&iOpt, key, kOptionNames, optCount, "option", pzErr)) return SQLITE_ERROR;
    // Numbers are turned into text so that an enum option given as a number can still be looked up
    // and named in the error, and so that progress accepts a number too.
    char* zNum = nullptr;
    if (eType == SQLITE_INTEGER) zNum = sqlite3_mprintf("%lld", iVal);
    if (eType == SQLITE_FLOAT) zNum = sqlite3_mprintf("%!.15g", rVal);
    const char* zValue = zText ? zText : zNum;
    const char* zName = kOptionNames[iOpt];
    int rc = SQLITE_OK;
    int i = 0;
    switch (iOpt) {
    case optDistance:
        // Parsed into i first, so a value that is not in the table leaves the earlier setting
        // unchanged.
        if (vec1ConfigEnum(&i, zValue, kDistanceNames, 2, "distance", pzErr)) rc = SQLITE_ERROR;
        else opt->distance = i + 1;
        break;
    case optQuantizer:
        if (vec1ConfigEnum(&i, zValue, kQuantizerNames, 4, "quantizer", pzErr)) rc = SQLITE_ERROR;
        else opt->quantizer = i;
        break;
    case optCodesize:
        rc = integerOption(eType, iVal, zName, 1, 128, true, &opt->codesize, pzErr);
        break;
    case optNbucket:
        rc = integerOption(eType, iVal, zName, 2, 65536, true, &opt->nbucket, pzErr);
        break;
    case optNthread:
        rc = integerOption(eType, iVal, zName, 0, VEC1_MAX_THREAD, false, &opt->nthread, pzErr);
        break;
    case optNopqRound:
        rc = integerOption(eType, iVal, zName, 1, 32, false, &opt->nopqRound, pzErr);
        break;
    case optSvdVerify:
        rc = booleanOption(eType, iVal, zName, &opt->svdVerify, pzErr);
        break;
    case optOpq:
        rc = booleanOption(eType, iVal, zName, &opt->opq, pzErr);
        break;
    case optResidual:
        rc = booleanOption(eType, iVal, zName, &opt->residual, pzErr);
        break;
    case optWht:
        rc = booleanOption(eType, iVal, zName, &opt->wht, pzErr);
        break;
    default:  // progress
        // The same key may occur twice in the JSON, so the earlier string is released before it is
        // replaced. sqlite3_free accepts the initial null.
        sqlite3_free(opt->zProgress);
        opt->zProgress = sqlite3_mprintf("%s", zValue ? zValue : "");
        if (!opt->zProgress) rc = SQLITE_NOMEM;
        break;
    }
    // Freed after the switch because zValue may point into it.
    sqlite3_free(zNum);
    return rc;
}

// Fills in the unset options; nCodeElem of the resolved code size.
void resolveOptions(Vec1Train* t) {
    TrainOptions& o = t->opt;
    const int n = t->nElem;
    // The order of the tests matters: without a positive codesize the result is "none" even if opq
    // is 1. With codesize 16, opq 1 gives "opq" and anything else gives "pq".
    if (o.quantizer < 0) o.quantizer = o.codesize <= 0 ? quantNone : o.opq == 1 ? quantOpq : quantPq;
    // The transform is on by default for "bq" alone; an explicit 0 or 1 is kept.
    if (o.wht < 0) o.wht = o.quantizer == quantBq ? 1 : 0;
    if (o.nthread == 0) o.nthread = t->pShared ? t->pShared->nThread : 1;
    t->nThread = std::max(1, o.nthread);
    switch (o.quantizer) {
    case quantNone:
        o.codesize = 0;
        t->nCodeElem = 0;
        break;
    case quantBq: {
        // Bytes needed for one bit per dimension, rounded up: 100 dimensions need 13.
        const int h = (n + 7) / 8;
        // An unset size, or one of at least h, takes one bit per dimension; a smaller one takes
        // one bit per two dimensions. For 100 dimensions, 13 stays at 13 bytes, while 10 becomes
        // (100 + 15) / 16 = 7 bytes.
        if (o.codesize < 0 || o.codesize >= h) {
            o.codesize = h;
            t->nCodeElem = 8;
        } else {
            o.codesize = (n + 15) / 16;
            t->nCodeElem = 16;
        }
        break;
    }
    default:
        // A code size of 0 would divide by zero below: it means unset here.
        if (o.codesize <= 0) o.codesize = 32;
        // The requested size is a target. The sub-vector width is rounded up first and the size is
        // then recomputed from it, so no sub-quantiser lies wholly past the last dimension. With n
        // = 100 and 32 requested, the width is 4 and the size becomes 25.
        t->nCodeElem = (n + o.codesize - 1) / o.codesize;
        o.codesize = (n + t->nCodeElem - 1) / t->nCodeElem;
        break;
    }
}

bool usesPq(const Vec1Train* t) { return t->opt.quantizer == quantPq || t->opt.quantizer == quantOpq; }

// ---------------------------------------------------------------------------
// Errors and progress
// ---------------------------------------------------------------------------

void failWith(Vec1Train* t, int rc, const char* zFmt, ...) {
    // The first error wins: later failures are usually consequences of it and must not replace its
    // message.
    if (t->rc != SQLITE_OK) return;
    t->rc = rc;
    if (rc == SQLITE_NOMEM) {
        sqlite3_result_error_nomem(t->ctx);
        return;
    }
    // A null format means there is no useful text, so SQLite supplies the standard message for the
    // code.
    if (!zFmt) {
        sqlite3_result_error_code(t->ctx, rc);
        return;
    }
    va_list ap;
    va_start(ap, zFmt);
    char* z = sqlite3_vmprintf(zFmt, ap);
    va_end(ap);
    // Running out of memory while formatting turns the failure into SQLITE_NOMEM.
    if (!z) {
        t->rc = SQLITE_NOMEM;
        sqlite3_result_error_nomem(t->ctx);
        return;
    }
    sqlite3_result_error(t->ctx, z, -1);
    // This must follow sqlite3_result_error, which sets the code to SQLITE_ERROR; in the other
    // order the specific code would be lost.
    if (rc != SQLITE_ERROR) sqlite3_result_error_code(t->ctx, rc);
    sqlite3_free(z);
}

// Calls the user's progress function with a percentage and a message. It does nothing without one,
// and an error from that function ends the training, so callers check t->rc again after logging.
void trainLog(Vec1Train* t, const char* zFmt, ...) {
    if (!t->pProgress || t->rc != SQLITE_OK) return;
    va_list ap;
    va_start(ap, zFmt);
    char* z = sqlite3_vmprintf(zFmt, ap);
    va_end(ap);
    if (!z) {
        failWith(t, SQLITE_NOMEM, nullptr);
        return;
    }
    // With nbucket set and five "opq" rounds, nStep is 2 + 1 + 10 = 13, so the start of round 2
    // reports 2 * 100 / 13 = 15.
    sqlite3_bind_int(t->pProgress, 1, t->nStepDone * 100 / t->nStep);
    // SQLite owns z from here and frees it with sqlite3_free, even if the bind fails.
    sqlite3_bind_text(t->pProgress, 2, z, -1, sqlite3_free);
    sqlite3_step(t->pProgress);
    // The result of sqlite3_step can be ignored because the reset returns the error of the failed
    // run. It also readies the statement for the next message.
    const int rc = sqlite3_reset(t->pProgress);
    sqlite3_clear_bindings(t->pProgress);
    if (rc == SQLITE_NOMEM) failWith(t, SQLITE_NOMEM, nullptr);
    else if (rc != SQLITE_OK) failWith(t, rc, "%s", sqlite3_errmsg(sqlite3_context_db_handle(t->ctx)));
}

// ---------------------------------------------------------------------------
// Parallel phases
// ---------------------------------------------------------------------------

struct RangeJob {
    Vec1Train* t = nullptr;
    Vec1VectorSet* set = nullptr;
    Vec1VectorSet* out = nullptr;
    const float* aMatrix = nullptr;
    i64 iStart = 0;
    i64 iEnd = 0;
};

// Runs nThread jobs over contiguous ranges of set and waits for all of them.
void runRangeJobs(Vec1Train* t, Vec1VectorSet* set, Vec1VectorSet* out, const float* aMatrix, Vec1JobWork work) {
    // The queue holds pointers into this vector, so it is sized once up front and outlives the
    // wait at the end.
    std::vector<RangeJob> jobs(static_cast<size_t>(t->nThread));
    for (int j = 0; j < t->nThread; j++) {
        RangeJob& r = jobs[static_cast<size_t>(j)];
        r = RangeJob{t, set, out, aMatrix, 0, 0};
        vec1SplitRange(set->nVector, t->nThread, j, &r.iStart, &r.iEnd);
        vec1JobQueueAddJob(t->pool, work, nullptr, &r);
    }
    vec1JobQueueFinishJobs(t->pool, SQLITE_OK);
}

// Replaces each vector in place by its difference from the nearest coarse centroid. The original
// values are gone afterwards, so this has to run after the coarse k-means and before the final
// codebooks.
void residualWork(void* ctx) {
    auto* r = static_cast<RangeJob*>(ctx);
    const int n = r->set->nElem;
    const int k = r->t->opt.nbucket;
    for (i64 v = r->iStart; v < r->iEnd; v++) {
        float* x = vec1VectorAt(r->set, v);
        const float* c = r->aMatrix + static_cast<i64>(vec1PqBestMatch(r->aMatrix, k, x, n, nullptr)) * n;
        for (int e = 0; e < n; e++) x[e] -= c[e];
    }
}

// Writes rotated copies into out and leaves set alone; out must already hold as many vectors as
// set.
void rotationWork(void* ctx) {
    auto* r = static_cast<RangeJob*>(ctx);
    const int n = r->set->nElem;
    for (i64 v = r->iStart; v < r->iEnd; v++) vec1RotateVector(n, r->aMatrix, vec1VectorAt(r->set, v), vec1VectorAt(r->out, v));
}

// One sub-quantiser's k-means. The 256 random words are drawn before the job is queued, one for
// each centroid that the seeding picks.
struct CodebookJob {
    const Vec1VectorSet* set = nullptr;
    int iSub = 0;
    int nCodeElem = 0;
    u32 aRandom[256] = {};
    float* aOut = nullptr;
    int rc = SQLITE_OK;
};

void codebookWork(void* ctx) {
    auto* j = static_cast<CodebookJob*>(ctx);
    const int n = j->set->nElem;
    const int nc = j->nCodeElem;
    Vec1VectorSet sub;
    // The job copies its slice of every vector into a private set, because the k-means code works
    // on whole vectors of nElem floats.
    j->rc = vec1VectorSetInit(&sub, nc, vec1VectorSetChunkFor(nc, j->set->nVector));
    std::vector<float> x(static_cast<size_t>(nc));
    for (i64 v = 0; j->rc == SQLITE_OK && v < j->set->nVector; v++) {
        const float* src = vec1VectorAt(j->set, v);
        // Dimensions past nElem are zero: the last sub-vector may be partial.
        for (int e = 0; e < nc; e++) {
            const i64 d = static_cast<i64>(j->iSub) * nc + e;
            x[static_cast<size_t>(e)] = d < n ? src[d] : 0.0f;
        }
        j->rc = vec1VectorSetAppend(&sub, x.data());
    }
    // A null pool and a job count of 1 keep this k-means inside the current job; the parallelism
    // is across sub-quantisers.
    if (j->rc == SQLITE_OK) j->rc = vec1Ann1KMeans(nullptr, &sub, nullptr, 1, 256, j->aRandom, j->aOut, nullptr);
    vec1FreeVectors(&sub);
}

// Hands the job's own status to the queue, so that vec1JobQueueFinishJobs in trainCodebooks can
// return a failed allocation.
int codebookFinal(void* ctx, int) { return static_cast<CodebookJob*>(ctx)->rc; }

// One k-means of 256 centroids per sub-quantiser, into aCodebook.
int trainCodebooks(Vec1Train* t, const Vec1VectorSet* set, float* aCodebook) {
    const int nc = t->nCodeElem;
    std::vector<CodebookJob> jobs(static_cast<size_t>(t->opt.codesize));
    int rc = SQLITE_OK;
    for (int i = 0; rc == SQLITE_OK && i < t->opt.codesize; i++) {
        CodebookJob& j = jobs[static_cast<size_t>(i)];
        j.set = set;
        j.iSub = i;
        j.nCodeElem = nc;
        // Each sub-quantiser has its own block of 256 * nc floats, so the jobs never write to the
        // same place. With nc = 4, sub-quantiser 3 starts at float 3 * 256 * 4 = 3072.
        j.aOut = aCodebook + static_cast<i64>(i) * 256 * nc;
        sqlite3_randomness(sizeof j.aRandom, j.aRandom);
        rc = vec1JobQueueAddJob(t->pool, codebookWork, codebookFinal, &j);
    }
    // Reached after a failed add as well: jobs already queued still point into the local vector
    // and must end before it is destroyed.
    return vec1JobQueueFinishJobs(t->pool, rc);
}

// M is shared by the jobs of a round, but each one adds just to the rows of its own dimensions, so
// no lock or merge step is needed.
struct CovarianceJob {
    const Vec1VectorSet* set = nullptr;
    const float* aCodebook = nullptr;
    int iSub = 0;
    int nCodeElem = 0;
    double* M = nullptr;
};

// Rows of M for one sub-quantiser: sum over y of reconstruction(y) x y^T.
void covarianceWork(void* ctx) {
    auto* j = static_cast<CovarianceJob*>(ctx);
    const int n = j->set->nElem;
    const int nc = j->nCodeElem;
    const i64 d0 = static_cast<i64>(j->iSub) * nc;
    // Leaves out the padding of a partial last sub-vector, which has no row in M. With n = 10 and
    // nc = 3, sub-quantiser 3 starts at dimension 9 and has one real row.
    const int nReal = static_cast<int>(std::min<i64>(nc, n - d0));
    std::vector<float> x(static_cast<size_t>(nc));
    for (i64 v = 0; v < j->set->nVector; v++) {
        const float* y = vec1VectorAt(j->set, v);
        for (int e = 0; e < nc; e++) x[static_cast<size_t>(e)] = d0 + e < n ? y[d0 + e] : 0.0f;
        const float* c = j->aCodebook + static_cast<i64>(vec1PqBestMatch(j->aCodebook, 256, x.data(), nc, nullptr)) * nc;
        for (int e = 0; e < nReal; e++) {
            double* row = j->M + (d0 + e) * n;
            const double ce = c[e];
            // Adds ce * y to one row. A row belongs to a reconstructed dimension and a column to
            // an input dimension, the orientation that Q = L U below relies on.
            for (int k = 0; k < n; k++) row[k] += ce * y[k];
        }
    }
}

// ---------------------------------------------------------------------------
// OPQ
// ---------------------------------------------------------------------------

void opqRounds(Vec1Train* t, float* aCodebook, float* aRotation) {
    const int n = t->nElem;
    const size_t nn = static_cast<size_t>(n) * n;
    Vec1VectorSet Y;
    vec1VectorSetInit(&Y, n, vec1VectorSetChunkFor(n, t->vectors.nVector));
    std::vector<double> M, L, U, sigma;
    std::vector<float> Q, prevR;
    // The scratch matrices are allocated before the first round; a failure sets t->rc, which makes
    // both loops below fall through to the cleanup.
    try {
        M.resize(nn);
        L.resize(nn);
        U.resize(nn);
        sigma.resize(static_cast<size_t>(n));
        Q.resize(nn);
        prevR.resize(nn);
    } catch (const std::bad_alloc&) {
        failWith(t, SQLITE_NOMEM, nullptr);
    }
    // Y begins as a plain copy, so round 1 trains on unrotated vectors. The copy also gives Y its
    // vector count and chunks, which rotationWork later overwrites in place.
    for (i64 v = 0; t->rc == SQLITE_OK && v < t->vectors.nVector; v++) {
        const int rc = vec1VectorSetAppend(&Y, vec1VectorAt(&t->vectors, v));
        if (rc != SQLITE_OK) failWith(t, rc, rc == SQLITE_FULL ? "vec1_train: too many training vectors" : nullptr);
    }
    for (int round = 1; t->rc == SQLITE_OK && round <= t->opt.nopqRound; round++) {
        trainLog(t, "OPQ round %d/%d", round, t->opt.nopqRound);
        if (t->rc != SQLITE_OK) break;

        // Timing idiom used throughout: subtract the clock at the start and add it at the end, so
        // repeated rounds accumulate. The closing line stands before the error check so that a
        // failure leaves no half-finished sum.
        t->aTick[tickRotCodebooks] -= vec1Ticks();
        int rc = trainCodebooks(t, &Y, aCodebook);
        t->aTick[tickRotCodebooks] += vec1Ticks();
        if (rc != SQLITE_OK) {
            failWith(t, rc, nullptr);
            break;
        }

        t->aTick[tickRotCovariance] -= vec1Ticks();
        // The covariance jobs add to M, so the sums of the previous round must be cleared.
        std::fill(M.begin(), M.end(), 0.0);
        std::vector<CovarianceJob> cov(static_cast<size_t>(t->opt.codesize));
        for (int i = 0; i < t->opt.codesize; i++) {
            cov[static_cast<size_t>(i)] =
                CovarianceJob{&Y, aCodebook + static_cast<i64>(i) * 256 * t->nCodeElem, i, t->nCodeElem, M.data()};
            vec1JobQueueAddJob(t->pool, covarianceWork, nullptr, &cov[static_cast<size_t>(i)]);
        }
        vec1JobQueueFinishJobs(t->pool, SQLITE_OK);
        t->aTick[tickRotCovariance] += vec1Ticks();

        t->aTick[tickRotJacobi] -= vec1Ticks();
        rc = vec1JacobiSvd(M.data(), n, t->nThread, t->pool, L.data(), sigma.data(), U.data(), nullptr);
        t->aTick[tickRotJacobi] += vec1Ticks();
        if (rc != SQLITE_OK) {
            failWith(t, rc, nullptr);
            break;
        }
        // Optional check at cubic cost. It tests that the rows of U and of L are orthonormal and
        // that L * sigma * U gives back M, and any measure above 1e-5 stops the training.
        if (t->opt.svdVerify) {
            const double fOrthU = vec1TestOrthogonality(U.data(), n);
            const double fOrthVT = vec1TestOrthogonality(L.data(), n);
            const double fRecon = vec1SvdReconstructionError(M.data(), n, L.data(), sigma.data(), U.data());
            if (fOrthU > 1e-5 || fOrthVT > 1e-5 || fRecon > 1e-5) {
                failWith(t, SQLITE_ERROR, "vec1: SVD error - fOrthU=%f, fOrthVT=%f, fReconstruction=%f", fOrthU, fOrthVT,
                         fRecon);
                break;
            }
        }
        // Q = L U is the rotation that best maps Y onto its reconstruction.
        for (int i = 0; i < n; i++) {
            for (int k = 0; k < n; k++) {
                double s = 0;
                for (int j = 0; j < n; j++) s += L[static_cast<size_t>(i) * n + j] * U[static_cast<size_t>(j) * n + k];
                Q[static_cast<size_t>(i) * n + k] = static_cast<float>(s);
            }
        }
        if (round == 1) {
            std::copy(Q.begin(), Q.end(), aRotation);
        } else {
            // Q was fitted to vectors that earlier rounds had already rotated, so the full
            // rotation is Q times the previous one, in that order. The old matrix is copied first
            // because the product is written over it.
            std::copy(aRotation, aRotation + nn, prevR.begin());
            for (int i = 0; i < n; i++) {
                for (int k = 0; k < n; k++) {
                    double s = 0;
                    for (int j = 0; j < n; j++) {
                        s += static_cast<double>(Q[static_cast<size_t>(i) * n + j]) * prevR[static_cast<size_t>(j) * n + k];
                    }
                    aRotation[static_cast<size_t>(i) * n + k] = static_cast<float>(s);
                }
            }
        }

        t->aTick[tickRotVectors] -= vec1Ticks();
        // Rotates from the original vectors with the combined matrix rather than turning Y again,
        // so rounding errors in the vectors do not build up from round to round.
        runRangeJobs(t, &t->vectors, &Y, aRotation, rotationWork);
        t->aTick[tickRotVectors] += vec1Ticks();
        // A round counts as two steps, matching the 2 * nopqRound in train().
        t->nStepDone += 2;
    }
    if (t->rc == SQLITE_OK) {
        // The rotated vectors are the training set from here on.
        vec1FreeVectors(&t->vectors);
        // The chunks now belong to t->vectors, so Y is not freed on this path; freeTrain releases
        // them.
        t->vectors = Y;
    } else {
        vec1FreeVectors(&Y);
    }
}

// ---------------------------------------------------------------------------
// The aggregate
// ---------------------------------------------------------------------------

void headerWrite(u8* blob, u32 flags, u32 nElem, u32 codesize, u32 nBucket, u32 distance) {
    vec1PutU32(blob, (flags & VEC1_MODEL_BITQUANT) ? 7 : 4);
    vec1PutU32(blob + 4, flags);
    vec1PutU32(blob + 8, nElem);
    vec1PutU32(blob + 12, codesize);
    vec1PutU32(blob + 16, nBucket);
    vec1PutU32(blob + 20, distance);
}

// Releases whatever exists at that point: training may have stopped before the statement, the pool
// or the blob was created. After success aBlob is null, since SQLite owns the model by then.
void freeTrain(Vec1Train* t) {
    if (!t) return;
    sqlite3_finalize(t->pProgress);
    vec1JobQueueFree(t->pool);
    vec1FreeVectors(&t->vectors);
    sqlite3_free(t->opt.zProgress);
    sqlite3_free(t->aBlob);
    delete t;
}

void trainStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // SQLite gives zeroed memory on the first call for a group and the same memory later. Just a
    // pointer is kept there because Vec1Train has member initialisers and needs a real
    // construction.
    auto** pp = static_cast<Vec1Train**>(sqlite3_aggregate_context(ctx, sizeof(Vec1Train*)));
    if (!pp) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    Vec1Train* t = *pp;
    // The error was reported by the row that failed; the remaining rows are skipped.
    if (t && t->rc != SQLITE_OK) return;
    const int nByte = sqlite3_value_bytes(argv[0]);
    const void* blob = sqlite3_value_blob(argv[0]);
    // Over the table's own limit no model could be used, and a chunk must hold two vectors.
    if (nByte <= 0 || nByte % 4 != 0 || nByte > VEC1_TRAINING_MAXBYTES || (t && nByte != 4 * t->nElem) || !blob) {
        if (t) t->rc = SQLITE_ERROR;
        sqlite3_result_error(ctx, "vec1_train: bad argument", -1);
        return;
    }
    if (!t) {
        t = new (std::nothrow) Vec1Train();
        if (!t) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        *pp = t;
        t->pShared = static_cast<Vec1Shared*>(sqlite3_user_data(ctx));
        t->nElem = nByte / 4;
        vec1VectorSetInit(&t->vectors, t->nElem, VEC1_TRAINING_SZCHUNK);
        // The options argument is read on the first row only; different values on later rows have
        // no effect.
        if (argc == 2 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
            char* zErr = nullptr;
            const int rc = vec1ParseJsonConfig(sqlite3_context_db_handle(ctx),
                                               reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                               vec1Ann1TrainCfg, &t->opt, &zErr);
            if (rc != SQLITE_OK) {
                t->rc = rc;
                if (rc == SQLITE_NOMEM) sqlite3_result_error_nomem(ctx);
                else if (zErr) sqlite3_result_error(ctx, zErr, -1);
                // Set after the message, which would otherwise put the code back to SQLITE_ERROR.
                // SQLITE_NOMEM has already been reported in full.
                if (rc != SQLITE_NOMEM && rc != SQLITE_ERROR) sqlite3_result_error_code(ctx, rc);
                sqlite3_free(zErr);
                return;
            }
            sqlite3_free(zErr);
        }
        // Needs both nElem and the parsed options, so it runs here, once per group.
        resolveOptions(t);
    }
    const int rc = vec1VectorSetAppend(&t->vectors, static_cast<const float*>(blob));
    if (rc == SQLITE_FULL) {
        t->rc = SQLITE_ERROR;
        // The limit is one below the slot count because vec1VectorSetAppend allocates the next
        // chunk one vector early: 10 vectors per chunk and 3 chunks would allow 29.
        char* z = sqlite3_mprintf("vec1_train: too many training vectors (at most %lld)",
                                  static_cast<i64>(VEC1_TRAINING_MAXCHUNK) * t->vectors.nPerChunk - 1);
        if (z) sqlite3_result_error(ctx, z, -1);
        else sqlite3_result_error_nomem(ctx);
        sqlite3_free(z);
    } else if (rc != SQLITE_OK) {
        t->rc = rc;
        sqlite3_result_error_nomem(ctx);
    }
}

void train(Vec1Train* t) {
    const TrainOptions& o = t->opt;
    const i64 N = t->vectors.nVector;
    const int n = t->nElem;
    const bool pq = usesPq(t);
    if (o.nbucket > 0 || pq) {
        // Four vectors per bucket, and at least 512 for the 256-entry codebooks. 100 buckets with
        // "pq" require max(400, 512) = 512, and 1000 buckets require 4000.
        i64 required = 4 * static_cast<i64>(o.nbucket);
        if (pq) required = std::max<i64>(required, 512);
        if (N < required) {
            failWith(t, SQLITE_ERROR, "too few training vectors (require %d, have %d)", static_cast<int>(required),
                     static_cast<int>(std::min<i64>(N, 2147483647)));
            return;
        }
    }
    t->nStep = std::max(1, (o.nbucket > 0 ? 2 : 0) + (pq ? 1 : 0) + (o.quantizer == quantOpq ? 2 * o.nopqRound : 0));
    sqlite3* db = sqlite3_context_db_handle(t->ctx);
    if (o.zProgress) {
        // Quoted as an identifier: the option can only ever name a function.
        char* zSql = sqlite3_mprintf("SELECT \"%w\"(?, ?)", o.zProgress);
        if (!zSql) {
            failWith(t, SQLITE_NOMEM, nullptr);
            return;
        }
        const int rc = sqlite3_prepare_v2(db, zSql, -1, &t->pProgress, nullptr);
        sqlite3_free(zSql);
        if (rc != SQLITE_OK) {
            failWith(t, rc, rc == SQLITE_ERROR ? "%s" : nullptr, sqlite3_errmsg(db));
            return;
        }
    }
    trainLog(t, "vectors loaded, starting training");
    t->aTick[tickTotal] -= vec1Ticks();
    // Must precede every other phase: on unit vectors, squared L2 distance ranks neighbours as
    // cosine distance does, so the phases below need just the one metric.
    if (o.distance == VEC1_DISTANCE_COS) {
        for (i64 v = 0; v < N; v++) vec1NormalizeVector(vec1VectorAt(&t->vectors, v), n);
    }
    const i64 nCodebook = pq ? static_cast<i64>(o.codesize) * 256 * t->nCodeElem : 0;
    const i64 nCentroid = static_cast<i64>(o.nbucket) * n;
    const i64 nRotation = o.quantizer == quantOpq ? static_cast<i64>(n) * n : 0;
    // Header, codebooks, centroids, rotation, in that order. With n = 100, 25 codes of width 4, 16
    // buckets and "opq" this is 24 + 4 * (25600 + 1600 + 10000) = 148824 bytes.
    t->nBlob = 24 + 4 * (nCodebook + nCentroid + nRotation);
    t->aBlob = static_cast<u8*>(sqlite3_malloc64(static_cast<u64>(t->nBlob)));
    if (!t->aBlob) failWith(t, SQLITE_NOMEM, nullptr);
    if (t->rc == SQLITE_OK) {
        std::memset(t->aBlob, 0, static_cast<size_t>(t->nBlob));
        u32 flags = VEC1_MODEL_INDEX;
        // Must agree with the condition under which train() subtracts the centroids further down.
        // That one tests nbucket >= 1, which is the same thing here because 1 is not accepted.
        if (o.nbucket >= 2 && o.residual) flags |= VEC1_MODEL_RESIDUAL;
        if (o.quantizer == quantOpq) flags |= VEC1_MODEL_ROTATION;
        if (o.quantizer == quantBq) flags |= VEC1_MODEL_BITQUANT;
        if (o.wht) flags |= VEC1_MODEL_WHT;
        headerWrite(t->aBlob, flags, static_cast<u32>(n), static_cast<u32>(o.codesize), static_cast<u32>(o.nbucket),
                    static_cast<u32>(o.distance));
        if (t->nThread >= 2 && !(t->pool = vec1JobQueueNew(t->nThread - 1))) failWith(t, SQLITE_NOMEM, nullptr);
    }
    // The training phases write directly into the blob through these pointers. They stay null if
    // the allocation failed, and t->rc then keeps the phases from running.
    auto* aCodebook = t->aBlob ? reinterpret_cast<float*>(t->aBlob + 24) : nullptr;
    float* aCentroid = aCodebook ? aCodebook + nCodebook : nullptr;
    float* aRotation = aCentroid ? aCentroid + nCentroid : nullptr;

    if (t->rc == SQLITE_OK && o.quantizer == quantOpq) {
        opqRounds(t, aCodebook, aRotation);
    } else if (t->rc == SQLITE_OK && o.wht) {
        for (i64 v = 0; v < N; v++) vec1ApplyWHT(vec1VectorAt(&t->vectors, v), n);
    }
    if (t->rc == SQLITE_OK && o.nbucket >= 1) {
        // One random word per centroid, as vec1Ann1KMeansInitial reads aRandom[0] to aRandom[k -
        // 1].
        std::vector<u32> draws(static_cast<size_t>(o.nbucket));
        sqlite3_randomness(static_cast<int>(draws.size() * sizeof(u32)), draws.data());
        Vec1KMeansTicks ticks;
        trainLog(t, "k-means++ initalization for coarse quant");
        // Read after logging, since the progress function may just have failed.
        int rc = t->rc;
        if (rc == SQLITE_OK) {
            rc = vec1Ann1KMeansInitial(&ticks, &t->vectors, t->pool, t->nThread, o.nbucket, draws.data(), aCentroid);
            if (rc != SQLITE_OK) failWith(t, rc, nullptr);
            t->nStepDone++;
        }
        trainLog(t, "k-means iterations for coarse quant");
        if (t->rc == SQLITE_OK) {
            rc = vec1Ann1KMeansIterate(&ticks, &t->vectors, t->pool, t->nThread, o.nbucket, aCentroid, nullptr);
            if (rc != SQLITE_OK) failWith(t, rc, nullptr);
            t->nStepDone++;
        }
        t->aTick[tickCoarseInit] += ticks.init;
        t->aTick[tickCoarseKmeans] += ticks.iterate;
    }
    if (t->rc == SQLITE_OK && pq) {
        // The codebooks then describe what the coarse centroid leaves over, which usually spans a
        // smaller range than the vectors themselves.
        if (o.nbucket >= 1 && o.residual) {
            trainLog(t, "calculating residuals");
            t->aTick[tickResiduals] -= vec1Ticks();
            if (t->rc == SQLITE_OK) runRangeJobs(t, &t->vectors, nullptr, aCentroid, residualWork);
            t->aTick[tickResiduals] += vec1Ticks();
        }
        trainLog(t, "PQ codebook training");
        if (t->rc == SQLITE_OK) {
            t->aTick[tickCodebooks] -= vec1Ticks();
            // For "opq" this overwrites the codebooks of the last round, which were fitted before
            // the final rotation and before residuals were taken.
            const int rc = trainCodebooks(t, &t->vectors, aCodebook);
            t->aTick[tickCodebooks] += vec1Ticks();
            if (rc != SQLITE_OK) failWith(t, rc, nullptr);
            t->nStepDone++;
        }
    }
    t->aTick[tickTotal] += vec1Ticks();
    // Guards the percentages against division by zero when the clock did not advance.
    const double total = t->aTick[tickTotal] > 0 ? static_cast<double>(t->aTick[tickTotal]) : 1.0;
    auto pct = [&](int i) { return static_cast<double>(t->aTick[i]) * 100.0 / total; };
    trainLog(t,
             "(rot_codebooks: %.2f%%, rot_covariance: %.2f%%, rot_jacobi: %.2f%%, rot_vectors: %.2f%%, coarse_init: "
             "%.2f%%, coarse_kmeans: %.2f%%, residuals: %.2f%%, codebooks: %.2f%%)\n",
             pct(tickRotCodebooks), pct(tickRotCovariance), pct(tickRotJacobi), pct(tickRotVectors), pct(tickCoarseInit),
             pct(tickCoarseKmeans), pct(tickResiduals), pct(tickCodebooks));
    // Only a whole model is ever returned.
    if (t->rc == SQLITE_OK) {
        // SQLite takes the buffer and frees it with sqlite3_free, so the pointer is cleared to
        // keep freeTrain from freeing it again.
        sqlite3_result_blob64(t->ctx, t->aBlob, static_cast<u64>(t->nBlob), sqlite3_free);
        t->aBlob = nullptr;
    }
}

void trainFinal(sqlite3_context* ctx) {
    // Size 0 asks for the existing memory without allocating, so pp is null when the group had no
    // rows.
    auto** pp = static_cast<Vec1Train**>(sqlite3_aggregate_context(ctx, 0));
    Vec1Train* t = pp ? *pp : nullptr;
    if (!t) {
        sqlite3_result_error(ctx, "too few training vectors (have 0, require more than that)", -1);
        return;
    }
    // A failed step already reported its error.
    if (t->rc == SQLITE_OK) {
        t->ctx = ctx;
        train(t);
    }
    // Runs on success and on failure alike, as this is the last call SQLite makes for the group.
    freeTrain(t);
    *pp = nullptr;
}

}  // namespace

// Registers the one-argument form and the form with options on the same callbacks; trainStep tells
// them apart by argc. pShared is handed over without a destructor, so it must outlive the
// registered functions.
int vec1RegisterTrain(sqlite3* db, Vec1Shared* pShared) {
    int rc = SQLITE_OK;
    for (int nArg = 1; rc == SQLITE_OK && nArg <= 2; nArg++) {
        rc = sqlite3_create_function(db, "vec1_train", nArg, SQLITE_UTF8, pShared, nullptr, trainStep, trainFinal);
    }
    return rc;
}

}  // namespace tovrin::detail

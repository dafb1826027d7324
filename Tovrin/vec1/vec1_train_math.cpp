// The numerical core of training: chunked vector sets, k-means++ with Lloyd
// iterations, and the one-sided Jacobi SVD behind the OPQ rotation. Nothing
// here calls SQLite, so worker threads can run all of it.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace tovrin::detail {

// ---------------------------------------------------------------------------
// Vector sets
// ---------------------------------------------------------------------------

int vec1VectorSetInit(Vec1VectorSet* s, int nElem, i64 szChunk) {
    *s = Vec1VectorSet{};
    // The caller must check the result: with fewer than two vectors per chunk the set is unusable,
    // and nPerChunk can be 0, by which vec1VectorSetAppend divides.
    s->nElem = nElem;
    s->szChunk = szChunk;
    s->nPerChunk = nElem > 0 ? szChunk / (4 * static_cast<i64>(nElem)) : 0;
    // Chunks are allocated one vector ahead, which needs two per chunk.
    return s->nPerChunk >= 2 ? SQLITE_OK : SQLITE_MISUSE;
}

// Sizes a chunk so that a small set fits in one, capped at the normal chunk size. For 512 vectors
// of 4 floats it gives 514 * 16 = 8224 bytes; the spare slots keep the early allocation in
// vec1VectorSetAppend from asking for a second chunk.
i64 vec1VectorSetChunkFor(int nElem, i64 nVector) {
    const i64 bytes = 4 * static_cast<i64>(nElem);
    return std::min(VEC1_TRAINING_SZCHUNK, std::max<i64>(2, nVector + 2) * bytes);
}

int vec1VectorSetAppend(Vec1VectorSet* s, const float* v) {
    const i64 i = s->nVector;
    // Looks one vector ahead. With 4 vectors per chunk, storing vector 3 computes (3 + 1) / 4 = 1
    // and allocates chunk 1, although vector 3 itself goes into chunk 0.
    const i64 iChunk = (i + 1) / s->nPerChunk;
    if (iChunk >= s->nChunk) {
        // Both failure returns come before anything is changed, so the set keeps its contents and
        // can still be read and freed.
        if (iChunk >= VEC1_TRAINING_MAXCHUNK) return SQLITE_FULL;
        auto* p = static_cast<float*>(std::malloc(static_cast<size_t>(s->szChunk)));
        if (!p) return SQLITE_NOMEM;
        s->aChunk[s->nChunk++] = p;
    }
    std::memcpy(vec1VectorAt(s, i), v, sizeof(float) * static_cast<size_t>(s->nElem));
    s->nVector++;
    return SQLITE_OK;
}

// Frees the chunks and empties the set, so a second call does nothing. nPerChunk is not restored,
// so the set needs vec1VectorSetInit before it is filled again.
void vec1FreeVectors(Vec1VectorSet* s) {
    for (int i = 0; i < s->nChunk; i++) std::free(s->aChunk[i]);
    const int nElem = s->nElem;
    const i64 sz = s->szChunk;
    *s = Vec1VectorSet{};
    s->nElem = nElem;
    s->szChunk = sz;
}

// ---------------------------------------------------------------------------
// k-means
// ---------------------------------------------------------------------------

namespace {

// Training distances need no cross-machine agreement (the model is stored),
// only speed: an inlined loop beats a kernel call for short sub-vectors.
inline float l2Inline(const float* a, const float* b, int n) {
    // Sums the squares in four separate lanes, which lets the compiler vectorise without
    // reordering float additions. No root is taken: the nearest centroid is the same, and the
    // seeding wants squared distances as weights.
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int e = 0;
    for (; e + 4 <= n; e += 4) {
        const float d0 = a[e] - b[e], d1 = a[e + 1] - b[e + 1], d2 = a[e + 2] - b[e + 2], d3 = a[e + 3] - b[e + 3];
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    // Takes the elements left over from the groups of four: with n = 10 the loop above covers 8
    // and this one 2.
    for (; e < n; e++) {
        const float d = a[e] - b[e];
        s0 += d * d;
    }
    return (s0 + s1) + (s2 + s3);
}

// Serves both k-means stages; prepare() fills the pointers for just one of them. The result fields
// are written by the job and read by the caller after the queue has finished.
struct KMeansJob {
    const Vec1VectorSet* set = nullptr;
    i64 iStart = 0;
    i64 iEnd = 0;
    int k = 0;
    const float* aCentroid = nullptr;
    // Initialisation: distance of every vector to its nearest chosen centroid.
    float* aD2 = nullptr;
    // The centroid chosen last. Comparing with this one alone is enough, because aD2 already holds
    // the minimum over the earlier ones.
    const float* pNew = nullptr;
    bool bFirst = false;
    double fD2Sum = 0;
    // Iterations.
    double* aSum = nullptr;
    i64* aCount = nullptr;
    double fError = 0;
};

void kmeansInitWork(void* ctx) {
    auto* j = static_cast<KMeansJob*>(ctx);
    const int d = j->set->nElem;
    double sum = 0;
    for (i64 v = j->iStart; v < j->iEnd; v++) {
        const float dist = l2Inline(vec1VectorAt(j->set, v), j->pNew, d);
        // The first pass must store the distance outright: aD2 starts as zeros, and a minimum with
        // 0 would stay 0.
        j->aD2[v] = j->bFirst ? dist : std::min(j->aD2[v], dist);
        // Adds up the updated minimum, not the new distance, since this total is the weight that
        // the next draw is scaled by.
        sum += j->aD2[v];
    }
    j->fD2Sum = sum;
}

void kmeansWork(void* ctx) {
    auto* j = static_cast<KMeansJob*>(ctx);
    const int d = j->set->nElem;
    // The buffers are reused by each iteration, so the job clears its own part before adding to
    // it.
    std::memset(j->aSum, 0, sizeof(double) * static_cast<size_t>(j->k) * static_cast<size_t>(d));
    std::memset(j->aCount, 0, sizeof(i64) * static_cast<size_t>(j->k));
    double err = 0;
    for (i64 v = j->iStart; v < j->iEnd; v++) {
        const float* x = vec1VectorAt(j->set, v);
        int best = 0;
        float bestDist = l2Inline(x, j->aCentroid, d);
        for (int c = 1; c < j->k; c++) {
            const float dist = l2Inline(x, j->aCentroid + static_cast<i64>(c) * d, d);
            // Strictly less, so a tie goes to the lower index. A centroid that duplicates an
            // earlier one therefore receives no vectors.
            if (dist < bestDist) {
                best = c;
                bestDist = dist;
            }
        }
        double* s = j->aSum + static_cast<i64>(best) * d;
        // Sums are kept in double, as many floats may be added before the division.
        for (int e = 0; e < d; e++) s[e] += x[e];
        j->aCount[best]++;
        err += bestDist;
    }
    j->fError = err;
}

void runJobs(Vec1JobQueue* pool, std::vector<KMeansJob>& jobs, Vec1JobWork work) {
    for (KMeansJob& j : jobs) vec1JobQueueAddJob(pool, work, nullptr, &j);
    vec1JobQueueFinishJobs(pool, SQLITE_OK);
}

// Owns the memory that the jobs point into, so it must live, without being resized, until the last
// runJobs call has returned.
struct KMeansScratch {
    std::vector<KMeansJob> jobs;
    std::vector<float> d2;
    std::vector<double> sums;
    std::vector<i64> counts;
};

bool prepare(KMeansScratch& s, const Vec1VectorSet* set, int nJob, int k, const float* aCentroid, bool bInit) {
    try {
        const i64 n = set->nVector;
        s.jobs.assign(static_cast<size_t>(nJob), KMeansJob{});
        if (bInit) s.d2.assign(static_cast<size_t>(n), 0.0f);
        else {
            // Every job gets its own k * nElem sums and k counts, so workers share nothing while
            // they add. Four jobs with 256 centroids of 4 floats take 4096 doubles.
            s.sums.assign(static_cast<size_t>(nJob) * k * set->nElem, 0.0);
            s.counts.assign(static_cast<size_t>(nJob) * k, 0);
        }
        for (int i = 0; i < nJob; i++) {
            KMeansJob& j = s.jobs[static_cast<size_t>(i)];
            j.set = set;
            j.k = k;
            // The jobs keep the pointer and not a copy, so the next iteration sees centroids that
            // were updated in place.
            j.aCentroid = aCentroid;
            vec1SplitRange(n, nJob, i, &j.iStart, &j.iEnd);
            if (bInit) {
                j.aD2 = s.d2.data();
            } else {
                j.aSum = s.sums.data() + static_cast<i64>(i) * k * set->nElem;
                j.aCount = s.counts.data() + static_cast<i64>(i) * k;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// k-means++ seeding: the first centroid is a random vector, and each further one is drawn with a
// probability proportional to its squared distance from the nearest centroid so far. aRandom must
// hold k values.
int vec1Ann1KMeansInitial(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                          const u32* aRandom, float* aCentroid) {
    if (pTicks) pTicks->init -= vec1Ticks();
    const int d = pSet->nElem;
    const i64 n = pSet->nVector;
    KMeansScratch s;
    // The test for n > 0 also protects the remainder by n below.
    int rc = n > 0 && prepare(s, pSet, std::max(1, nJob), k, aCentroid, true) ? SQLITE_OK : SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        i64 pick = static_cast<i64>(aRandom[0] & 0x7FFFFFFF) % n;
        std::memcpy(aCentroid, vec1VectorAt(pSet, pick), sizeof(float) * static_cast<size_t>(d));
        for (int c = 1; c < k; c++) {
            for (KMeansJob& j : s.jobs) {
                j.pNew = aCentroid + static_cast<i64>(c - 1) * d;
                j.bFirst = c == 1;
            }
            runJobs(pool, s.jobs, kmeansInitWork);
            double sum = 0;
            for (const KMeansJob& j : s.jobs) sum += j.fD2Sum;
            // Scales 31 random bits to a point between 0 and the total weight, which the loop
            // below finds by subtraction. With distances 0, 1, 3 and f = 2, the remainders are 2,
            // 1 and -2, so vector 2 is picked.
            double f = sum * static_cast<double>(aRandom[c] & 0x7FFFFFFF) / 2147483647.0;
            // Fallback for rounding: f may still be slightly above 0 after the last subtraction.
            pick = n - 1;
            for (i64 v = 0; v < n; v++) {
                f -= s.d2[static_cast<size_t>(v)];
                if (f <= 0) {
                    pick = v;
                    break;
                }
            }
            std::memcpy(aCentroid + static_cast<i64>(c) * d, vec1VectorAt(pSet, pick), sizeof(float) * static_cast<size_t>(d));
        }
    }
    if (pTicks) pTicks->init += vec1Ticks();
    return rc;
}

// Lloyd iterations that refine aCentroid in place, so it must already hold k starting centroids.
// Workers read it during a pass, and it is rewritten only between passes, when no job is running.
int vec1Ann1KMeansIterate(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                          float* aCentroid, Vec1KMeansStats* pStats) {
    if (pTicks) pTicks->iterate -= vec1Ticks();
    const int d = pSet->nElem;
    KMeansScratch s;
    int rc = prepare(s, pSet, std::max(1, nJob), k, aCentroid, false) ? SQLITE_OK : SQLITE_NOMEM;
    Vec1KMeansStats stats;
    std::vector<double> total;
    std::vector<i64> count;
    if (rc == SQLITE_OK) {
        try {
            total.resize(static_cast<size_t>(k) * d);
            count.resize(static_cast<size_t>(k));
        } catch (const std::bad_alloc&) {
            rc = SQLITE_NOMEM;
        }
    }
    double prev = 0;
    // Runs at most 30 passes and stops earlier once the error falls by 0.1% or less. After an
    // error of 1000, 999.5 ends the loop while 998 continues it.
    for (int i = 0; rc == SQLITE_OK; i++) {
        runJobs(pool, s.jobs, kmeansWork);
        std::fill(total.begin(), total.end(), 0.0);
        std::fill(count.begin(), count.end(), 0);
        double err = 0;
        // The partial sums are merged in job order, not in the order of completion.
        for (const KMeansJob& j : s.jobs) {
            for (i64 e = 0; e < static_cast<i64>(k) * d; e++) total[static_cast<size_t>(e)] += j.aSum[e];
            for (int c = 0; c < k; c++) count[static_cast<size_t>(c)] += j.aCount[c];
            err += j.fError;
        }
        // A centroid that received no vector stays where it was.
        for (int c = 0; c < k; c++) {
            const i64 m = count[static_cast<size_t>(c)];
            if (m < 1) continue;
            for (int e = 0; e < d; e++) {
                aCentroid[static_cast<i64>(c) * d + e] = static_cast<float>(total[static_cast<size_t>(c) * d + e] / m);
            }
        }
        stats.nIteration = i + 1;
        stats.fPrevError = prev;
        // Measured against the centroids as they were before this pass moved them.
        stats.fError = err;
        // Written as a product: an error of 0 stops too, where a ratio would be NaN.
        if (i == 29 || (i >= 1 && err >= 0.999 * prev)) break;
        prev = err;
    }
    if (pStats) *pStats = stats;
    if (pTicks) pTicks->iterate += vec1Ticks();
    return rc;
}

int vec1Ann1KMeans(Vec1KMeansTicks* pTicks, const Vec1VectorSet* pSet, Vec1JobQueue* pool, int nJob, int k,
                   const u32* aRandom, float* aCentroid, Vec1KMeansStats* pStats) {
    // Seeding and iterating run in sequence; a failed seeding skips the iterations, as the
    // centroids would not be filled in.
    int rc = vec1Ann1KMeansInitial(pTicks, pSet, pool, nJob, k, aRandom, aCentroid);
    if (rc == SQLITE_OK) rc = vec1Ann1KMeansIterate(pTicks, pSet, pool, nJob, k, aCentroid, pStats);
    return rc;
}

// ---------------------------------------------------------------------------
// One-sided Jacobi SVD
// ---------------------------------------------------------------------------

namespace {

// One pair of row blocks of A and G. The jobs queued together have no block in common, so each may
// rotate its rows without a lock.
struct JacobiJob {
    double* A = nullptr;
    double* G = nullptr;
    int n = 0;
    int nPerBlock = 0;
    int b1 = 0;
    int b2 = 0;
    bool bWithin = false;
    i64 nRot = 0;
};

void jacobiDoOnePair(double* A, double* G, int n, int p, int q, i64* pnRot) {
    double* ap = A + static_cast<i64>(p) * n;
    double* aq = A + static_cast<i64>(q) * n;
    double alpha = 0, beta = 0, gamma = 0;
    for (int k = 0; k < n; k++) {
        alpha += ap[k] * ap[k];
        beta += aq[k] * aq[k];
        gamma += ap[k] * aq[k];
    }
    if (std::fabs(gamma) < 1e-14 * std::sqrt(alpha * beta)) return;
    const double zeta = (beta - alpha) / (2 * gamma);
    const double t = zeta >= 0 ? 1 / (zeta + std::sqrt(1 + zeta * zeta)) : -1 / (std::sqrt(1 + zeta * zeta) - zeta);
    const double c = 1 / std::sqrt(1 + t * t);
    const double s = gamma > 0 ? std::fabs(t * c) : -std::fabs(t * c);
    auto rotate = [&](double* x, double* y) {
        for (int k = 0; k < n; k++) {
            const double a = x[k], b = y[k];
            x[k] = c * a - s * b;
            y[k] = s * a + c * b;
        }
    };
    // The same rotation goes to the rows of A and of G, which keeps A equal to G times M up to
    // rounding. vec1JacobiSvd depends on this when it reads L from G.
    rotate(ap, aq);
    rotate(G + static_cast<i64>(p) * n, G + static_cast<i64>(q) * n);
    (*pnRot)++;
}

void jacobiWork(void* ctx) {
    auto* j = static_cast<JacobiJob*>(ctx);
    // Block bounds are clamped to n, so trailing blocks may be short or empty. With n = 5 and
    // blocks of 2 rows, four blocks hold rows 0-1, 2-3, 4 and none.
    auto first = [&](int b) { return std::min(j->n, b * j->nPerBlock); };
    auto end = [&](int b) { return std::min(j->n, (b + 1) * j->nPerBlock); };
    // The schedule may name the two blocks in either order; sorting them ensures p < q for every
    // pair.
    const int lo = std::min(j->b1, j->b2), hi = std::max(j->b1, j->b2);
    // Set in the first round of a sweep alone. Each block belongs to exactly one job in that
    // round, so pairs inside a block are visited once per sweep.
    if (j->bWithin) {
        for (int b : {lo, hi}) {
            for (int p = first(b); p < end(b); p++) {
                for (int q = p + 1; q < end(b); q++) jacobiDoOnePair(j->A, j->G, j->n, p, q, &j->nRot);
            }
        }
    }
    for (int p = first(lo); p < end(lo); p++) {
        for (int q = first(hi); q < end(hi); q++) jacobiDoOnePair(j->A, j->G, j->n, p, q, &j->nRot);
    }
}

}  // namespace

// Factors the n by n matrix M, stored by rows, as L * sigma * U with the right singular vectors in
// the rows of U. sigma follows the row order of the work matrix and is not sorted. M itself is not
// changed.
int vec1JacobiSvd(const double* M, int n, int nJob, Vec1JobQueue* pool, double* L, double* sigma, double* U,
                  int* pnSweep) {
    // At least two jobs, so there are at least four blocks even with one thread. One thread and n
    // = 10 give blocks of (10 + 3) / 4 = 3 rows: 0-2, 3-5, 6-8 and 9.
    const int J = nJob < 2 ? 2 : nJob;
    const int B = 2 * J;
    const int nPerBlock = (n + B - 1) / B;
    std::vector<double> A, G;
    std::vector<JacobiJob> jobs;
    try {
        A.assign(M, M + static_cast<size_t>(n) * n);
        G.assign(static_cast<size_t>(n) * n, 0.0);
        jobs.resize(static_cast<size_t>(J));
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    // G starts as the identity, so that A = G * M holds before the first rotation.
    for (int i = 0; i < n; i++) G[static_cast<size_t>(i) * n + i] = 1.0;
    int nSweep = 0;
    // Reaching 50 sweeps ends the loop without an error code; pnSweep shows the count, and the
    // svd_verify option tests the result itself.
    while (nSweep < 50) {
        i64 nRot = 0;
        // A round-robin over the 2J blocks: every pair of blocks meets once a sweep.
        for (int c = 0; c < B - 1; c++) {
            for (int b = 0; b < J; b++) {
                JacobiJob& job = jobs[static_cast<size_t>(b)];
                job = JacobiJob{A.data(), G.data(), n, nPerBlock, 0, 0, c == 0, 0};
                if (b == 0) {
                    job.b1 = 0;
                    job.b2 = B - 1 - c;
                } else {
                    // Block 0 stays fixed while the others move round. With four blocks the rounds
                    // are (0,3)(1,2), then (0,2)(3,1), then (0,1)(2,3). The added multiples of B
                    // keep the operands of % from going negative.
                    job.b1 = ((b - c - 2 + B) % (B - 1)) + 1;
                    job.b2 = ((2 * B - c - b - 3) % (B - 1)) + 1;
                }
                vec1JobQueueAddJob(pool, jacobiWork, nullptr, &job);
            }
            // Has to finish before the next round is queued, because that round pairs the same
            // blocks differently.
            vec1JobQueueFinishJobs(pool, SQLITE_OK);
            for (const JacobiJob& job : jobs) nRot += job.nRot;
        }
        nSweep++;
        // A full sweep without a rotation means that every pair passed the threshold in
        // jacobiDoOnePair, so another sweep would change nothing.
        if (nRot == 0) break;
    }
    for (int i = 0; i < n; i++) {
        // Rotations are orthogonal, so A = G * M gives M = transpose(G) * A, and L is therefore
        // the transpose of G.
        for (int k = 0; k < n; k++) L[static_cast<i64>(i) * n + k] = G[static_cast<size_t>(k) * n + i];
    }
    for (int i = 0; i < n; i++) {
        const double* a = A.data() + static_cast<i64>(i) * n;
        double s = 0;
        for (int k = 0; k < n; k++) s += a[k] * a[k];
        s = std::sqrt(s);
        sigma[i] = s;
        // Row i of A is sigma[i] times row i of U. Where the length is practically zero, a row of
        // the identity is written instead of dividing by it.
        for (int k = 0; k < n; k++) U[static_cast<i64>(i) * n + k] = s > 1e-14 ? a[k] / s : (k == i ? 1.0 : 0.0);
    }
    if (pnSweep) *pnSweep = nSweep;
    return SQLITE_OK;
}

// Frobenius norm of X * transpose(X) minus the identity: 0 for orthonormal rows, and about 0.21 if
// a single row has length 1.1 and the rest is exact. It takes cubic time.
double vec1TestOrthogonality(const double* X, int n) {
    double sum = 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            double dot = 0;
            for (int k = 0; k < n; k++) dot += X[static_cast<i64>(i) * n + k] * X[static_cast<i64>(j) * n + k];
            const double e = dot - (i == j ? 1.0 : 0.0);
            sum += e * e;
        }
    }
    return std::sqrt(sum);
}

double vec1SvdReconstructionError(const double* M, int n, const double* L, const double* sigma, const double* U) {
    double num = 0, den = 0;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < n; k++) {
            double r = 0;
            for (int j = 0; j < n; j++) r += L[static_cast<i64>(i) * n + j] * sigma[j] * U[static_cast<i64>(j) * n + k];
            const double m = M[static_cast<i64>(i) * n + k];
            num += (m - r) * (m - r);
            den += m * m;
        }
    }
    // The error is relative to the size of M, so one threshold suits any scale; for an all-zero M
    // it falls back to the absolute error.
    return den > 0 ? std::sqrt(num / den) : std::sqrt(num);
}

}  // namespace tovrin::detail

// The worker pool: jobs run on workers, finish steps on the adding thread,
// the first error reaches every later finish step, and freeing drains.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace tovrin::detail;

namespace {

struct Job {
    std::latch* started = nullptr;  // counted down when work begins
    std::latch* gate = nullptr;     // work waits on it when set
    std::atomic<bool> worked{false};
    std::thread::id workThread;
    std::thread::id finishThread;
    int finishCode = -1;
    int result = SQLITE_OK;
    int* finishOrder = nullptr;
    int order = -1;
};

void work(void* ctx) {
    auto* j = static_cast<Job*>(ctx);
    if (j->started) j->started->count_down();
    if (j->gate) j->gate->wait();
    j->workThread = std::this_thread::get_id();
    j->worked = true;
}

int finish(void* ctx, int rc) {
    auto* j = static_cast<Job*>(ctx);
    j->finishThread = std::this_thread::get_id();
    j->finishCode = rc;
    if (j->finishOrder) j->order = (*j->finishOrder)++;
    return j->result;
}

TEST(Vec1JobQueue, WithoutAPoolJobsRunAtOnce) {
    Job j;
    j.result = SQLITE_CORRUPT;
    EXPECT_EQ(vec1JobQueueAddJob(nullptr, work, finish, &j), SQLITE_CORRUPT);
    EXPECT_TRUE(j.worked);
    EXPECT_EQ(j.finishCode, SQLITE_OK);
    EXPECT_EQ(vec1JobQueueFinishJobs(nullptr, 7), 7);
    vec1JobQueueFree(nullptr);
}

TEST(Vec1JobQueue, FinishStepsRunOnTheCallerAndSeeTheFirstError) {
    Vec1JobQueue* pool = vec1JobQueueNew(3);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(vec1JobQueueThreadCount(pool), 3);
    std::vector<Job> jobs(6);
    jobs[1].result = SQLITE_IOERR;
    jobs[4].result = SQLITE_FULL;
    int order = 0;
    for (Job& j : jobs) {
        j.finishOrder = &order;
        EXPECT_EQ(vec1JobQueueAddJob(pool, work, finish, &j), SQLITE_OK);
    }
    const int rc = vec1JobQueueFinishJobs(pool, SQLITE_OK);
    EXPECT_TRUE(rc == SQLITE_IOERR || rc == SQLITE_FULL);
    for (const Job& j : jobs) {
        EXPECT_TRUE(j.worked);
        EXPECT_EQ(j.finishThread, std::this_thread::get_id());
    }
    // Steps before the first failure saw 0; every step after it saw that failure.
    int firstFail = -1;
    for (size_t i = 0; i < jobs.size(); i++) {
        if (jobs[i].result != SQLITE_OK && (firstFail < 0 || jobs[i].order < jobs[size_t(firstFail)].order)) firstFail = int(i);
    }
    ASSERT_GE(firstFail, 0);
    EXPECT_EQ(rc, jobs[size_t(firstFail)].result);
    for (const Job& j : jobs) {
        EXPECT_EQ(j.finishCode, j.order <= jobs[size_t(firstFail)].order ? SQLITE_OK : rc) << j.order;
    }
    vec1JobQueueFree(pool);
}

TEST(Vec1JobQueue, AFullPoolMakesTheAdderDoAJobItself) {
    // One worker held inside its job: the 9 free nodes fill, then the adder
    // must reclaim a waiting job and run its work and finish step itself.
    Vec1JobQueue* pool = vec1JobQueueNew(1);
    ASSERT_NE(pool, nullptr);
    std::latch started(1), gate(1);
    std::vector<Job> jobs(12);
    jobs[0].started = &started;
    jobs[0].gate = &gate;
    ASSERT_EQ(vec1JobQueueAddJob(pool, work, finish, &jobs[0]), SQLITE_OK);
    started.wait();
    for (size_t i = 1; i < jobs.size(); i++) {
        jobs[i].result = SQLITE_ABORT;
        const int rc = vec1JobQueueAddJob(pool, work, finish, &jobs[i]);
        // Nodes 1-8 were free; from the tenth job on a waiting job is done here.
        if (i <= 8) EXPECT_EQ(rc, SQLITE_OK) << i;
        else EXPECT_EQ(rc, SQLITE_ABORT) << i;
    }
    int ranHere = 0;
    for (size_t i = 1; i < jobs.size(); i++) ranHere += jobs[i].worked && jobs[i].workThread == std::this_thread::get_id();
    EXPECT_EQ(ranHere, 3);
    gate.count_down();
    EXPECT_EQ(vec1JobQueueFinishJobs(pool, SQLITE_OK), SQLITE_ABORT);
    vec1JobQueueFree(pool);
    for (const Job& j : jobs) EXPECT_TRUE(j.worked);
}

TEST(Vec1JobQueue, FreeingWithPendingJobsFinishesThemWithAnError) {
    Vec1JobQueue* pool = vec1JobQueueNew(2);
    ASSERT_NE(pool, nullptr);
    std::vector<Job> jobs(5);
    for (Job& j : jobs) ASSERT_EQ(vec1JobQueueAddJob(pool, work, finish, &j), SQLITE_OK);
    vec1JobQueueFree(pool);
    for (const Job& j : jobs) {
        EXPECT_TRUE(j.worked);
        EXPECT_EQ(j.finishCode, SQLITE_ERROR);
    }
}

TEST(Vec1JobQueue, RangesAreContiguousAndEndAtTheTotal) {
    struct Case {
        i64 n;
        int jobs;
        std::vector<i64> starts;
    } cases[] = {{10, 3, {0, 3, 6, 10}}, {2, 4, {0, 0, 0, 1, 2}}, {0, 2, {0, 0, 0}}, {1000, 1, {0, 1000}}};
    for (const Case& c : cases) {
        for (int j = 0; j < c.jobs; j++) {
            i64 s = 0, e = 0;
            vec1SplitRange(c.n, c.jobs, j, &s, &e);
            EXPECT_EQ(s, c.starts[size_t(j)]) << c.n << "/" << c.jobs << " job " << j;
            EXPECT_EQ(e, c.starts[size_t(j) + 1]) << c.n << "/" << c.jobs << " job " << j;
        }
    }
}

}  // namespace

// The worker pool of rebuilds and training: a job queue whose workers only
// run work callbacks. Finish steps, and with them every SQLite call, stay on
// the thread that adds or finishes jobs.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace tovrin::detail {

namespace {

// One job. Nodes live in the queue's nodes vector and move between its three lists through next,
// so a node sits on at most one list at a time.
struct JobNode {
    void* ctx = nullptr;
    Vec1JobWork work = nullptr;
    Vec1JobFinish finish = nullptr;
    JobNode* next = nullptr;
};

int passCode(void*, int rc) { return rc; }

JobNode* pop(JobNode** list) {
    JobNode* p = *list;
    if (p) *list = p->next;
    return p;
}

void push(JobNode** list, JobNode* p) {
    p->next = *list;
    *list = p;
}

}  // namespace

struct Vec1JobQueue {
    std::mutex mutex;
    std::condition_variable work;  // a job was added to an empty waiting list, or shutdown
    std::condition_variable done;  // a job was added to an empty finished list
    std::vector<std::thread> threads;
    bool shutdown = false;
    int nPending = 0;  // waiting + running + finished
    JobNode* pWaiting = nullptr;
    JobNode* pFinished = nullptr;
    JobNode* pFree = nullptr;
    // Backs all three lists, so it must not be resized once they are linked, or their pointers
    // would dangle.
    std::vector<JobNode> nodes;
};

namespace {

// Holds the mutex except while a work callback runs. Shutdown is looked at only when nothing is
// waiting, so queued jobs still run before the thread exits.
void workerMain(Vec1JobQueue* p) {
    std::unique_lock lock(p->mutex);
    for (;;) {
        while (!p->pWaiting) {
            if (p->shutdown) return;
            p->work.wait(lock);
        }
        JobNode* job = pop(&p->pWaiting);
        lock.unlock();
        job->work(job->ctx);
        lock.lock();
        // Notifying before the push is enough: the mutex is held, so a woken thread sees the list
        // only once the job is on it.
        if (!p->pFinished) p->done.notify_all();
        push(&p->pFinished, job);
    }
}

void shutdownThreads(Vec1JobQueue* p) {
    {
        std::lock_guard lock(p->mutex);
        p->shutdown = true;
        p->work.notify_all();
    }
    // Joined after the lock is released, because a worker needs the mutex to see the flag and
    // return.
    for (std::thread& t : p->threads) t.join();
    p->threads.clear();
}

}  // namespace

Vec1JobQueue* vec1JobQueueNew(int nThread) {
    auto* p = new (std::nothrow) Vec1JobQueue();
    if (!p) return nullptr;
    try {
        p->nodes.resize(static_cast<size_t>(nThread) + 8);
        for (JobNode& n : p->nodes) push(&p->pFree, &n);
        p->threads.reserve(static_cast<size_t>(nThread));
        for (int i = 0; i < nThread; i++) {
            p->threads.emplace_back(workerMain, p);
            char name[16];
            std::snprintf(name, sizeof name, "tvr-vec1-w%d", (i + 1) % 1000);
            pthread_setname_np(p->threads.back().native_handle(), name);
        }
    } catch (...) {
        // Threads already started must be joined first, since destroying a joinable std::thread
        // ends the process.
        shutdownThreads(p);
        delete p;
        return nullptr;
    }
    return p;
}

int vec1JobQueueThreadCount(const Vec1JobQueue* p) { return p ? static_cast<int>(p->threads.size()) : 0; }

// Without a queue the job runs at once on the calling thread. With no free node the caller
// completes an older job to gain its node, and the code returned is then that older job's, not the
// new one's.
int vec1JobQueueAddJob(Vec1JobQueue* p, Vec1JobWork work, Vec1JobFinish finish, void* ctx) {
    if (!finish) finish = passCode;
    if (!p) {
        work(ctx);
        return finish(ctx, SQLITE_OK);
    }
    enum { freeNode, reclaimFinished, reclaimWaiting } how = freeNode;
    JobNode* node = nullptr;
    {
        std::lock_guard lock(p->mutex);
        if ((node = pop(&p->pFree))) {
            how = freeNode;
        } else if ((node = pop(&p->pFinished))) {
            how = reclaimFinished;
            p->nPending--;
        } else {
            // n + 8 nodes and n workers: some node is always waiting here.
            node = pop(&p->pWaiting);
            how = reclaimWaiting;
            p->nPending--;
        }
    }
    int rc = SQLITE_OK;
    if (how == reclaimWaiting) node->work(node->ctx);
    if (how != freeNode) rc = node->finish(node->ctx, SQLITE_OK);
    node->ctx = ctx;
    node->work = work;
    node->finish = finish;
    std::lock_guard lock(p->mutex);
    if (!p->pWaiting) p->work.notify_all();
    push(&p->pWaiting, node);
    p->nPending++;
    return rc;
}

// Drains the queue, with the calling thread running waiting jobs itself. The first error sticks
// and is handed to the later finish steps, which still run.
int vec1JobQueueFinishJobs(Vec1JobQueue* p, int rc) {
    if (!p) return rc;
    for (;;) {
        JobNode* node = nullptr;
        bool runWork = false;
        {
            std::unique_lock lock(p->mutex);
            for (;;) {
                if ((node = pop(&p->pFinished))) break;
                if ((node = pop(&p->pWaiting))) {
                    runWork = true;
                    break;
                }
                // Running jobs count as pending, so zero means nothing is left; otherwise a worker
                // will signal done.
                if (p->nPending == 0) return rc;
                p->done.wait(lock);
            }
            p->nPending--;
        }
        if (runWork) node->work(node->ctx);
        const int rcJob = node->finish(node->ctx, rc);
        if (rc == SQLITE_OK) rc = rcJob;
        std::lock_guard lock(p->mutex);
        push(&p->pFree, node);
    }
}

void vec1JobQueueFree(Vec1JobQueue* p) {
    if (!p) return;
    vec1JobQueueFinishJobs(p, SQLITE_ERROR);
    shutdownThreads(p);
    delete p;
}

// Each share is the rest divided by the jobs left: ten items over three jobs give 0-3, 3-6 and
// 6-10. iJob must be below nJob, or the last division is by zero.
void vec1SplitRange(i64 nItem, int nJob, int iJob, i64* piStart, i64* piEnd) {
    i64 start = 0;
    for (int j = 0; j < iJob; j++) start += (nItem - start) / (nJob - j);
    *piStart = start;
    *piEnd = start + (nItem - start) / (nJob - iJob);
}

}  // namespace tovrin::detail

/*
 * Checks that parallel_for, parallel_for_ranges and forRangesGrain each visit every index of [0,
 * n) exactly once, for counts that are negative, empty, tiny or large, with no thread limit, a
 * limit of one and a limit of two. A ThreadLimit caps maxThreads for as long as it lives, so each
 * inner loop runs under the cap chosen by the outer loop. Further tests cover a start offset,
 * loops nested inside loops, work staying on the calling thread for one index or a one-thread
 * limit, and how nested limits restore the previous cap when they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/Parallel.h"

namespace {

// Counts how often each index ran (atomics only so that a faulty loop is reported, not racy).
struct Coverage {
    // A negative n gives an empty vector rather than a size that wraps to a huge value, so a loop
    // given a negative count has no slot it may touch.
    explicit Coverage(int n) : hits(static_cast<size_t>(n > 0 ? n : 0)) {}
    std::vector<std::atomic<int>> hits;
    void expectEachOnce(const std::string& name) const {
        for (size_t i = 0; i < hits.size(); ++i) {
            // ASSERT_ returns only from this helper, so the first failing index is reported with
            // the loop name and the caller's later checks still run.
            ASSERT_EQ(hits[i].load(), 1) << name << ": index " << i;
        }
    }
};

TEST(ParallelTest, EveryIndexExactlyOnce) {
    // 0 stands for no ThreadLimit at all, so those loops use whatever maxThreads reports.
    for (const int threads : {0, 1, 2}) {
        std::unique_ptr<velmora::parallel::ThreadLimit> limit;
        if (threads > 0) limit = std::make_unique<velmora::parallel::ThreadLimit>(threads);
        // The sizes cover negative, empty, one, a few and large counts, the last of them odd so
        // that it cannot split into equal chunks.
        for (const int n : {-3, 0, 1, 2, 3, 1000, 100003}) {
            const std::string name = "n " + std::to_string(n) + ", threads " + std::to_string(threads);
            Coverage c(n);
            concurrency::parallel_for(0, n, [&](int i) {
                c.hits[static_cast<size_t>(i)].fetch_add(1);
            });
            c.expectEachOnce(name + " parallel_for");

            Coverage r(n);
            concurrency::parallel_for_ranges(n, [&](int b, int e) {
                // Every range handed to the body must be non-empty.
                EXPECT_LT(b, e);
                for (int i = b; i < e; ++i) r.hits[static_cast<size_t>(i)].fetch_add(1);
            });
            r.expectEachOnce(name + " ranges");

            Coverage g(n);
            // The grain callback is a plain function taking a void* context, so the lambda
            // captures nothing and reaches the coverage and the flag through this struct.
            struct Ctx {
                Coverage* c;
                std::atomic<bool> smallRange{false};
                int n;
            } ctx{&g, {}, n};
            // With a grain of 64, every range should hold at least 64 indices unless the whole
            // loop is shorter than that.
            velmora::parallel::forRangesGrain(
                n, 64,
                [](void* p, int b, int e) {
                    auto& cx = *static_cast<Ctx*>(p);
                    // A range shorter than the grain only when the whole loop is.
                    if (e - b < 64 && cx.n >= 64) cx.smallRange = true;
                    for (int i = b; i < e; ++i) cx.c->hits[static_cast<size_t>(i)].fetch_add(1);
                },
                &ctx);
            g.expectEachOnce(name + " grain");
            // The flag is set from worker threads, which is why it is atomic.
            EXPECT_FALSE(ctx.smallRange.load()) << name << ": a range below the grain";
        }
    }
}

TEST(ParallelTest, OffsetRangeAndNestedLoops) {
    Coverage c(1000);
    // Index i lands in slot i - 5, so a start offset that is dropped or applied twice shows up as
    // a missing or doubled slot.
    concurrency::parallel_for(5, 1005, [&](int i) {
        c.hits[static_cast<size_t>(i - 5)].fetch_add(1);
    });
    c.expectEachOnce("offset");

    Coverage nested(64 * 64);
    // An inner loop run from inside an outer one must still cover each pair once; slot i * 64 + j
    // is unique for i and j in [0, 64), e.g. (1, 2) goes to 66.
    concurrency::parallel_for(0, 64, [&](int i) {
        concurrency::parallel_for(0, 64, [&](int j) {
            nested.hits[static_cast<size_t>(i * 64 + j)].fetch_add(1);
        });
    });
    nested.expectEachOnce("nested");
}

TEST(ParallelTest, SingleIndexAndOneThreadRunOnTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id seen;
    // With a single index the body runs on the calling thread, not on a worker.
    concurrency::parallel_for(0, 1, [&](int) {
        seen = std::this_thread::get_id();
    });
    EXPECT_EQ(seen, caller);

    velmora::parallel::ThreadLimit one(1);
    EXPECT_EQ(velmora::parallel::maxThreads(), 1);
    std::mutex m;
    std::set<std::thread::id> ids;
    // Under a one-thread limit all 10000 iterations must stay on the caller; the mutex guards the
    // set in case the loop spreads anyway.
    concurrency::parallel_for(0, 10000, [&](int) {
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ids, std::set<std::thread::id>{caller});
}

TEST(ParallelTest, ThreadLimitIsRestored) {
    // The cap without any limit is the baseline that every limit is compared with and must return
    // to.
    const int all = velmora::parallel::maxThreads();
    EXPECT_GE(all, 1);
    {
        velmora::parallel::ThreadLimit two(2);
        // A limit never raises the cap: where only one thread is available, a limit of two still
        // reports one.
        EXPECT_EQ(velmora::parallel::maxThreads(), all < 2 ? all : 2);
        {
            velmora::parallel::ThreadLimit one(1);
            EXPECT_EQ(velmora::parallel::maxThreads(), 1);
        }
        EXPECT_EQ(velmora::parallel::maxThreads(), all < 2 ? all : 2);
    }
    EXPECT_EQ(velmora::parallel::maxThreads(), all);
    {
        // The smallest living limit applies.
        velmora::parallel::ThreadLimit one(1);
        // Made after the limit of one, the larger limit does not lift the cap.
        velmora::parallel::ThreadLimit two(2);
        EXPECT_EQ(velmora::parallel::maxThreads(), 1);
    }
    EXPECT_EQ(velmora::parallel::maxThreads(), all);
}

}  // namespace

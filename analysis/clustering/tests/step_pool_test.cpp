// The step pool: every chunk of every step runs once, and a thread held up by one chunk of its own run
// does not hold up the rest of it; the default number of threads.
#include "analysis/clustering/step_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "analysis/clustering/parallel.h"

using clustering::StepPool;

TEST(StepPool, EveryChunkRunsOnceStepAfterStep) {
    // Fewer chunks than threads, one each, and many each; runs of unequal length.
    struct Case {
        int threads, chunks;
    } cases[] = {{1, 0}, {1, 5}, {2, 1}, {3, 2}, {3, 10}, {4, 100}, {8, 7}, {8, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.chunks << " chunks");
        StepPool pool(c.threads);
        // Plain counters: a step's calls are done, and visible, when Run returns.
        std::vector<int> counts(static_cast<std::size_t>(c.chunks), 0);
        constexpr int kSteps = 300;
        for (int step = 0; step < kSteps; ++step) {
            auto job = [&](int chunk) { ++counts[static_cast<std::size_t>(chunk)]; };
            pool.Run(job, c.chunks);
        }
        for (int k = 0; k < c.chunks; ++k)
            EXPECT_EQ(counts[static_cast<std::size_t>(k)], kSteps) << "chunk " << k;
    }
}

TEST(StepPool, StepsOfChangingSizesEachRunTheirOwnJob) {
    // Each step's job lives only while its step runs and adds its step's mark to each chunk's count: a
    // thread late for one step must take nothing of the next, whose runs have other sizes, nor run a
    // chunk twice.
    const int sizes[] = {0, 1, 3, 8, 50, 2, 200, 7, 1, 16};
    for (const int threads : {2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        StepPool pool(threads);
        for (int step = 0; step < 3000; ++step) {
            const int chunks = sizes[step % std::size(sizes)];
            std::vector<std::atomic<int>> counts(static_cast<std::size_t>(chunks));
            auto job = [&counts, step](int chunk) {
                counts[static_cast<std::size_t>(chunk)].fetch_add(1 + step);
            };
            pool.Run(job, chunks);
            for (int k = 0; k < chunks; ++k)
                ASSERT_EQ(counts[static_cast<std::size_t>(k)].load(), 1 + step)
                    << "step " << step << ", chunk " << k;
        }
    }
}

TEST(StepPool, OthersTakeTheRestOfARunWhoseThreadIsHeldUp) {
    // Two threads own chunks 0, 1 and 2, 3. Chunk 0 waits for the three others, so chunk 1 must be
    // taken by the thread that does not hold chunk 0.
    StepPool pool(2);
    for (int step = 0; step < 20; ++step) {
        std::atomic<int> done{0};
        std::atomic<bool> waited{false};
        auto job = [&](int chunk) {
            if (chunk == 0) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (done.load() < 3 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                waited = done.load() == 3;
                return;
            }
            done.fetch_add(1);
        };
        pool.Run(job, 4);
        ASSERT_TRUE(waited) << "step " << step;
    }
}

TEST(ThreadCount, TheDefaultIsTheProcessorsTheProcessMayRunOn) {
    // As under taskset: the calling thread, whose processors the workers inherit, allowed fewer of them.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    const int allowed = CPU_COUNT(&saved);
    EXPECT_EQ(clustering::DefaultThreadCount(), allowed);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    const int wanted = allowed > 1 ? 2 : 1;
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < wanted; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &fewer);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(fewer), &fewer), 0);
    const int threads = clustering::DefaultThreadCount();
    sched_setaffinity(0, sizeof(saved), &saved);
    EXPECT_EQ(threads, wanted);
}

// The platform heap: large freed blocks may be kept for later requests, but a
// block is never handed out twice, a kept block always holds the request, and
// blocks of every size stay usable whatever was freed before them.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

const size_t kMiB = 1u << 20;

// Fills a block with a pattern of its own and checks it was not touched.
void fill(void *block, size_t bytes, unsigned char tag) { memset(block, tag, bytes); }

bool intact(const void *block, size_t bytes, unsigned char tag)
{
    const auto *p = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < bytes; i += 4093)
        if (p[i] != tag)
            return false;
    return p[bytes - 1] == tag;
}

TEST(HeapBlocks, LiveBlocksNeverShareMemory)
{
    const size_t sizes[] = {100, kMiB - 1, kMiB, 3 * kMiB, 2 * kMiB, 17 * kMiB, kMiB + 5, 40 * kMiB, 8 * kMiB};
    for (int round = 0; round < 3; ++round) {
        std::vector<void *> blocks;
        unsigned char tag = 1;
        for (size_t n : sizes) {
            void *b = platMalloc(n);
            ASSERT_NE(b, nullptr) << n;
            fill(b, n, tag++);
            blocks.push_back(b);
        }
        tag = 1;
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_TRUE(intact(blocks[i], sizes[i], tag++)) << sizes[i];
        // Freed in another order than taken, so the next round's requests
        // meet kept blocks of other sizes.
        for (size_t i = blocks.size(); i-- > 0;)
            platFree(i % 2 ? blocks[i] : nullptr);
        for (size_t i = 0; i < blocks.size(); i += 2)
            platFree(blocks[i]);
    }
    platReleaseKept();
}

TEST(HeapBlocks, AFreedLargeBlockServesLargerAndSmallerRequests)
{
    void *a = platMalloc(4 * kMiB);
    ASSERT_NE(a, nullptr);
    platFree(a);
    for (size_t n : {4 * kMiB + 1, 4 * kMiB, 3 * kMiB, kMiB, 9 * kMiB}) {
        void *b = platMalloc(n);
        ASSERT_NE(b, nullptr) << n;
        fill(b, n, 0x5A);
        EXPECT_TRUE(intact(b, n, 0x5A)) << n;
        platFree(b);
    }
    platReleaseKept();
    platReleaseKept(); // nothing kept: does nothing
}

TEST(HeapBlocks, ThreadsTakingAndFreeingLargeBlocks)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                const size_t n = (1 + (t + i) % 5) * kMiB + static_cast<size_t>(t);
                void *b = platMalloc(n);
                if (!b) {
                    ++failures[t];
                    continue;
                }
                const auto tag = static_cast<unsigned char>(16 * t + i % 16);
                fill(b, n, tag);
                std::this_thread::yield();
                if (!intact(b, n, tag))
                    ++failures[t];
                platFree(b);
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    platReleaseKept();
}

} // namespace

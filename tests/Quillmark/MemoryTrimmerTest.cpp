// ctest-labels: gui
#include "Quillmark/Shell/MemoryTrimmer.h"
#include "support/ProcessMemory.h"
#include "support/SelfProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

constexpr const char* sharedHeapsVariable = "PELMOT_TEST_SHARED_HEAPS";

// The heaps the allocator has opened, as it lists them.
int heapCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

// The child, before main as the program's own start: heaps shared first, then threads that all
// allocate at the same time, as a capture's workers do. It prints how many heaps there are then.
const bool sharedHeapsChild = [] {
    if (!std::getenv(sharedHeapsVariable))
        return false;
    MemoryTrimmer::shareThreadHeaps();
    std::vector<std::thread> workers;
    for (int i = 0; i < 16; ++i)
        workers.emplace_back([] {
            std::vector<void*> blocks;
            for (int block = 0; block < 2000; ++block)
                blocks.push_back(std::malloc(1000));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (void* block : blocks)
                std::free(block);
        });
    for (std::thread& worker : workers)
        worker.join();
    std::printf("%d\n", heapCount());
    std::fflush(stdout);
    _exit(0);
}();

TEST(MemoryTrimmer, ThreadsRunningTogetherShareTwoHeaps)
{
    const auto child = test::SelfProcess::start(sharedHeapsVariable, "1", 30s);
    ASSERT_TRUE(child);
    ASSERT_FALSE(child->firstLine().empty());
    EXPECT_LE(std::stoi(child->firstLine()), 2);
}

TEST(MemoryTrimmer, GivesFreedHeapPagesBackOnceAWindowHasBeenHiddenForThePause)
{
    MemoryTrimmer trimmer(50ms);
    // Small blocks come from the heap, not from mappings of their own; with every sixteenth still
    // held, freeing the others leaves their pages with the allocator.
    constexpr std::size_t blockSize = 4096;
    constexpr std::size_t total = std::size_t(48) << 20;
    std::vector<void*> blocks;
    for (std::size_t filled = 0; filled < total; filled += blockSize) {
        blocks.push_back(std::malloc(blockSize));
        std::memset(blocks.back(), 1, blockSize);
    }
    std::vector<void*> held;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (i % 16 == 0)
            held.push_back(blocks[i]);
        else
            std::free(blocks[i]);
    const long freed = test::memoryFigureKB("VmRSS");

    QWidget window;
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(test::memoryFigureKB("VmRSS"), freed - 8 * 1024) << "the allocator kept the pages until told";
    window.hide();
    const QDeadlineTimer deadline(5s);
    while (test::memoryFigureKB("VmRSS") > freed - 32 * 1024 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_LT(test::memoryFigureKB("VmRSS"), freed - 32 * 1024);
    for (void* block : held)
        std::free(block);
}

} // namespace

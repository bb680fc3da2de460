// ctest-labels: gui
#include "Quillmark/Shell/MemoryTrimmer.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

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

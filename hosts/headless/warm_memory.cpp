// Each first touch of a page of fresh memory traps into the kernel, and on a
// virtual machine such a trap costs tens of microseconds: a whole headless
// game would spend half its time there (several hundred pages: the display,
// the text cache, the key script, the board's saved images). Asking the
// kernel to map a range in one call costs about a microsecond a page.
#include "hosts/headless/warm_memory.h"

#include <cstdlib>   // says whether this is the GNU C library

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older kernels refuse it and nothing changes
#endif

extern "C" char __data_start[];   // the start of the statics, from the C runtime
extern "C" char _end[];           // their end, from the linker

namespace platform::headless {
namespace {

// A whole game's heap, text cache included, reaches about 0.25 to 0.3 MB,
// and about 0.6 MB with the sound's samples; mapping pages nobody uses
// costs time too (and again when they are given back at exit).
constexpr std::size_t HeapReserve = std::size_t{384} << 10, OutputsHeapReserve = std::size_t{1} << 20;

void Populate(const void* from, const void* to) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(to) + page - 1) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

void WarmMemory(bool outputs) {
    static bool warmed = false;
    if (warmed) return;
    warmed = true;
    // The statics: the display's pages among them. The initialised ones are
    // the program file's own pages until written; they are copied at once.
    Populate(__data_start, _end);
    // Large blocks come from the heap too (not from mappings of their own,
    // fresh each time), and the heap, grown by the reserve, stays grown.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const std::size_t reserve = outputs ? OutputsHeapReserve : HeapReserve;
    auto* block = static_cast<char*>(std::malloc(reserve));
    if (!block) return;
    Populate(block, block + reserve);
    std::free(block);
}

}  // namespace platform::headless

#else

namespace platform::headless {
void WarmMemory(bool) {}
}  // namespace platform::headless

#endif

// Nothing is allocated per frame: the saver, started as `veltrane /s` starts
// it, runs a whole cycle to warm up and then two more while every heap
// allocation of the process is counted.
//
// This program replaces operator new and malloc with counting versions;
// under AddressSanitizer, which owns the allocator, its allocation hook
// counts instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "app/saver.h"
#include "scenes/scene.h"
#include "tools/harness/scene_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATIONS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATIONS_UNDER_ASAN 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

inline void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(ALLOCATIONS_UNDER_ASAN)

// The sanitizer runtime's hook, declared here: g++ ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

void onMalloc(const volatile void*, size_t) { noteAllocation(); }
void onFree(const volatile void*) {}

void installCounter() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }

}  // namespace

#else

// glibc's own allocator under its internal names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace {

void* counted(size_t size) {
    noteAllocation();
    if (size == 0) size = 1;
    void* p = __libc_malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* countedAligned(size_t size, std::align_val_t alignment) {
    noteAllocation();
    if (size == 0) size = 1;
    void* p = __libc_memalign(static_cast<size_t>(alignment), size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void installCounter() {}

}  // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t alignment) { return countedAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return countedAligned(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }

#endif

namespace {

int32_t currentId() {
    for (int32_t id = 1; id <= 4; ++id)
        if (currentScene == directorScenes[id]) return id;
    return 0;
}

// One pass of the run loop: a look at the message queue, then the frame;
// the virtual clock moves on by a 64th of a second.
void runLoopPass() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    saverFrame();
    scene_test::advanceTicks(1);
}

// Runs until the saver has switched `changes` more times; the scenes
// switched to, in order, are appended to `order`.
bool runChanges(int changes, std::string& order, int64_t frameLimit) {
    int32_t last = currentId();
    for (int64_t frame = 0; frame < frameLimit && changes > 0; ++frame) {
        runLoopPass();
        const int32_t now = currentId();
        if (now != last) {
            order += static_cast<char>('0' + now);
            last = now;
            --changes;
        }
    }
    return changes == 0;
}

TEST(Allocations, NoneInTwoFullCyclesAfterTheFirst) {
    installCounter();
    // As `veltrane /s` starts, headless, on the virtual clock, with the
    // shortest delay.
    platformSetHeadless(true);
    registrySetVolatile(true);
    HostClockHooks hooks{};
    hooks.queryFrequency = scene_test::virtualFrequency;
    hooks.queryCounter = scene_test::virtualCounter;
    hostClockSetHooks(&hooks);
    scene_test::useDefaultSettings(0);
    saverSettings.Delay = 0;
    saverSettings.delaySeconds = 10.0f;
    clockStart();
    static char programName[] = "veltrane", saverSwitch[] = "/s";
    static char* arguments[] = {programName, saverSwitch, nullptr};
    argumentList.count = 2;
    argumentList.strings = arguments;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Veltrane";
    RegisterClassExA(&windowClass);
    saverWindow = CreateWindowExA(WS_EX_APPWINDOW, "Veltrane", "Veltrane", WS_POPUP, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(saverWindow, nullptr);
    counting = true;
    saverStart();
    counting = false;
    EXPECT_GT(allocations.load(), 0) << "the counter sees the start-up loading the meshes";
    clockStart();
    ASSERT_EQ(currentId(), SCENE_LOGO);

    // Warm-up: the logo and one visit of every other scene.
    std::string order;
    constexpr int64_t kLimit = 64 * 600;
    ASSERT_TRUE(runChanges(5, order, kLimit)) << order;
    ASSERT_EQ(order, "23242");

    allocations = 0;
    counting = true;
    order.clear();
    const bool finished = runChanges(8, order, kLimit);
    counting = false;
    const long seen = allocations.load();
    ASSERT_TRUE(finished) << order;
    EXPECT_EQ(order, "32423242") << "two full cycles";
    EXPECT_EQ(seen, 0) << "heap allocations while the saver ran";

    saverStop();
}

}  // namespace

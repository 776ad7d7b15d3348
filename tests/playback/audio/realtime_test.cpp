// The render callback in the steady state: no allocation, no free and no mutex
// lock, counted by replacing the allocation functions and pthread_mutex_lock
// in this test program. (Under AddressSanitizer, which owns malloc, only
// operator new and delete are counted.)
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <ostream>

#include <gtest/gtest.h>

#include "playback/audio/rig.h"

namespace {

// One flag per thread, so allocations made by other threads during a measurement are not counted.
// It has a constant initial value and can be read by a malloc that runs before main.
thread_local bool t_counting = false;
// These totals only grow. counted() takes the difference between two readings instead of resetting
// them.
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_frees{0};
std::atomic<std::size_t> g_locks{0};

void count_allocation() {
  if (t_counting) ++g_allocations;
}
// Freeing null does nothing, so it is not counted as a free.
void count_free(void* p) {
  if (p && t_counting) ++g_frees;
}

}  // namespace

// A size of zero is raised to one, since malloc(0) may return null and null has to mean failure
// here. When malloc is replaced too, one call counts twice, once here and once in malloc. The
// tests therefore ask for a minimum or for zero, not for an exact number.
void* operator new(std::size_t size) {
  count_allocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  count_allocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Reports failure by returning null, where the forms above throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  count_allocation();
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
  count_free(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  count_free(p);
  std::free(p);
}
// The compiler may choose the sized forms when it knows the type. The size is ignored because free
// does not need it.
void operator delete(void* p, std::size_t) noexcept {
  count_free(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  count_free(p);
  std::free(p);
}
// Runs when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
  count_free(p);
  std::free(p);
}

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// The C library's own entry points. Calling malloc by its usual name from the replacement would
// call the replacement again without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

// A definition in the program takes the place of the library's for shared libraries as well, so C
// code that allocates is counted too.
void* malloc(std::size_t size) {
  count_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  count_allocation();
  return __libc_calloc(n, size);
}
// Counts as one allocation whether the block grows in place or moves, and a block released by a
// move is not counted as a free.
void* realloc(void* p, std::size_t size) {
  count_allocation();
  return __libc_realloc(p, size);
}
void free(void* p) {
  count_free(p);
  __libc_free(p);
}
}
#endif

// Stands in front of the library's function, which std::mutex::lock calls, then passes the call
// on.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  // Constant initialization needs no guard, so entering this function takes no lock of its own.
  // Threads that race here look up the same address, which makes relaxed ordering enough.
  static std::atomic<Lock> real{nullptr};
  Lock lock = real.load(std::memory_order_relaxed);
  if (!lock) {
    // RTLD_NEXT skips this definition and finds the one in the next loaded library.
    lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    real.store(lock, std::memory_order_relaxed);
  }
  if (t_counting) ++g_locks;
  return lock(mutex);
}

namespace {

using namespace playback_test;

// Equality lets one assertion cover the three numbers, and the stream operator makes its failure
// message readable.
struct Counts {
  std::size_t allocations, frees, locks;
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.allocations << " allocations, " << c.frees << " frees, " << c.locks << " locks";
  }
};

template <class F>
Counts counted(F&& f) {
  // The flag is raised only around f, on the calling thread. f must return normally and must not
  // call counted() itself, or the flag would be wrong afterwards.
  const Counts before{g_allocations, g_frees, g_locks};
  t_counting = true;
  f();
  t_counting = false;
  return Counts{g_allocations - before.allocations, g_frees - before.frees, g_locks - before.locks};
}

// Guards the other test: a count of zero there proves something only if the counters work. The
// vector object and its storage are two allocations and two frees, and the guard is one lock.
TEST(RealTime, TheCountersSeeWhatTheyCount) {
  std::mutex m;
  const Counts c = counted([&] {
    std::lock_guard lock(m);
    auto* v = new std::vector<int>(100);
    delete v;
  });
  EXPECT_GE(c.allocations, 2u);
  EXPECT_GE(c.frees, 2u);
  EXPECT_EQ(c.locks, 1u);
}

// Many notes, clicks, previews, option changes, pauses, a new playback and a
// stop, all while the buffers are rendered.
TEST(RealTime, SteadyStateBuffersAllocateFreeAndLockNothing) {
  // Overlaps more notes than there are voices. Each 120 ticks start six staff notes of 960 ticks
  // and six chord tones of 480, so 6 * 8 + 6 * 4 = 72 sound together, over the limit of 64.
  std::vector<NoteEvent> events;
  for (std::uint32_t tick = 0; tick < 7680; tick += 120) {
    for (std::uint8_t k = 0; k < 12; ++k) {
      events.push_back(k % 2 ? staff_note(static_cast<std::uint8_t>(40 + k * 4), tick, tick + 960)
                             : chord_tone(static_cast<std::uint8_t>(36 + k * 3), tick, tick + 480));
    }
  }
  Rig rig;
  rig.options->metronome = 1;
  rig.options->repeat = 1;
  auto first = rig.play(four_four(4, events));
  auto second = std::make_shared<Transport>(four_four(2, events));
  std::vector<float> f32(512);
  std::vector<std::int16_t> i16(512);
  std::vector<std::uint16_t> u16(512);
  // Warm-up outside the count: 300 buffers of 256 stereo frames, 1.6 s, in which the first Play is
  // also received.
  for (int i = 0; i < 300; ++i) rig.render_into(std::span<float>(f32), 2);

  Counts total{0, 0, 0};
  std::size_t most_voices = 0;
  for (int i = 0; i < 3000; ++i) {
    // Commands are built and sent outside counted(), as building the pitch list allocates. Only
    // their handling in the render call is measured.
    if (i % 7 == 0) rig.preview({60, 64, 67, static_cast<std::uint8_t>(70 + i % 10)});
    if (i % 11 == 0) rig.preview({72});
    if (i == 500) rig.options->varovi = 0;
    if (i == 700) rig.options->varovi = 1;
    if (i == 800) rig.options->staff_notes = 0;
    if (i == 900) rig.options->staff_notes = 1;
    if (i == 1000 || i == 1100) first->toggle_pause();
    // The first transport is still held by the rig and by this test, so the synth giving up its
    // share does not free it.
    if (i == 1500) rig.send(AudioCommand{AudioCommand::Play{second}});
    if (i == 2000) rig.options->tempo = 320;
    if (i == 2500) second->stop();
    if (i == 2600) rig.send(AudioCommand{AudioCommand::Play{first}});
    const Counts c = counted([&] {
      // Rotates through three sample types, each with 512 samples for two channels.
      switch (i % 3) {
        case 0: rig.render_into(std::span<float>(f32), 2); break;
        case 1: rig.render_into(std::span<std::int16_t>(i16), 2); break;
        default: rig.render_into(std::span<std::uint16_t>(u16), 2); break;
      }
    });
    total = Counts{total.allocations + c.allocations, total.frees + c.frees, total.locks + c.locks};
    most_voices = std::max(most_voices, rig.synth.voices.size());
  }
  EXPECT_EQ(total, (Counts{0, 0, 0}));
  EXPECT_EQ(most_voices, 64u) << "the list was full: new notes stole";
  EXPECT_EQ(rig.synth.voices.capacity(), 64u);
  // Stopped at step 2500. Playing the first transport again at 2600 leaves that value alone.
  EXPECT_EQ(second->tick(), Transport::kStop);
  EXPECT_TRUE(rig.synth.transport == first);
}

}  // namespace

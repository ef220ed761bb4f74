// The replacements behind AudioThreadCounter.h. The allocator goes straight
// to the C library's own entry points (__libc_*), so a count is taken once
// however a block was asked for; the lock calls pass on to the next
// definition, looked up before main runs. A call counts only while this
// thread's depth is above zero.
#include "AudioThreadCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
// Calling malloc or free here would land in the replacements below and recurse; these names reach
// the C library's allocator directly.
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void __libc_free(void* p) noexcept;
}

namespace rtcount {
namespace {

// Kept per kind, so a flood of one kind never hides the first of another.
constexpr int kCallersPerKind = 4;
// Twelve slots in all: four for each of the three kinds.
constexpr int kCallers = 3 * kCallersPerKind;

struct Caller {
  Kind kind;
  void* address;
};

// Plain thread-locals of the executable: reading them allocates nothing.
thread_local int tDepth = 0;
// Each thread has its own copy, so one thread's counts never move another's.
thread_local Counts tCounts;
thread_local Caller tCallers[kCallers];
thread_local int tCallerCount = 0;
// Indexed by the enum's value: allocation 0, free 1, lock 2.
thread_local int tKindCallers[3] = {0, 0, 0};

// Returns before touching anything unless the depth is positive, so a PauseScope's zero stops
// counting even inside an AudioThreadScope. The count always rises, but the caller is kept only
// while its kind has fewer than four slots and room is left. Example: ten allocations and then a
// free count 10 and 1, and keep four allocation callers with the free in slot 4.
void Count(Kind kind, void* caller) {
  if (tDepth <= 0) return;
  switch (kind) {
    case Kind::kAllocation:
      ++tCounts.allocations;
      break;
    case Kind::kFree:
      ++tCounts.frees;
      break;
    case Kind::kLock:
      ++tCounts.locks;
      break;
  }
  int& ofKind = tKindCallers[static_cast<int>(kind)];
  if (ofKind < kCallersPerKind && tCallerCount < kCallers) {
    ++ofKind;
    tCallers[tCallerCount++] = Caller{kind, caller};
  }
}

using MutexLock = int (*)(pthread_mutex_t*);
using RwLock = int (*)(pthread_rwlock_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemWait = int (*)(sem_t*);

// Holds the next definition of each replaced lock call, reached past this program's own. Each
// entry is null until FindNext fills it.
struct Next {
  MutexLock mutexLock = nullptr;
  RwLock readLock = nullptr;
  RwLock writeLock = nullptr;
  CondWait condWait = nullptr;
  CondTimedWait condTimedWait = nullptr;
  SemWait semWait = nullptr;
};

Next gNext;
// Set only after every pointer in gNext has been stored, so a thread that loads true also sees the
// pointers.
std::atomic<bool> gFound{false};

template <typename F>
F Lookup(const char* name, const char* version) {
  // The versioned lookup is tried only when a version is given, and the plain lookup is the
  // fallback. If neither finds the name, the process aborts rather than call through a null
  // pointer.
  void* symbol = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : nullptr;
  if (symbol == nullptr) symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "AudioThreadCounter: no %s to pass on to\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(symbol);
}

// Early, and again on the first call should a library's constructor take a
// lock before this one ran (the lookups give the same answers).
__attribute__((constructor(101))) void FindNext() {
  gNext.mutexLock = Lookup<MutexLock>("pthread_mutex_lock", nullptr);
  gNext.readLock = Lookup<RwLock>("pthread_rwlock_rdlock", nullptr);
  gNext.writeLock = Lookup<RwLock>("pthread_rwlock_wrlock", nullptr);
  // The condition calls exist in two versions; the current one is wanted.
  gNext.condWait = Lookup<CondWait>("pthread_cond_wait", "GLIBC_2.3.2");
  gNext.condTimedWait = Lookup<CondTimedWait>("pthread_cond_timedwait", "GLIBC_2.3.2");
  gNext.semWait = Lookup<SemWait>("sem_wait", nullptr);
  // Stored last; NextCalls reads this flag to decide whether the lookups still have to run.
  gFound.store(true);
}

// Gives "?" for a value outside the three enumerators.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kAllocation:
      return "allocation";
    case Kind::kFree:
      return "free";
    case Kind::kLock:
      return "blocking lock";
  }
  return "?";
}

// Runs the lookups itself if a lock is taken before the constructor has run. Two threads doing so
// at once write the same pointers.
const Next& NextCalls() {
  if (!gFound.load()) FindNext();
  return gNext;
}

}  // namespace

// Depth counts nested scopes, and counting stops only when the outermost scope ends.
AudioThreadScope::AudioThreadScope() {
  ++tDepth;
}

AudioThreadScope::~AudioThreadScope() {
  --tDepth;
}

// Keeps the current depth and restores it exactly on exit. Example: a depth of 2 goes to 0 for the
// pause and back to 2.
PauseScope::PauseScope() : saved_(tDepth) {
  tDepth = 0;
}

PauseScope::~PauseScope() {
  tDepth = saved_;
}

bool Counting() {
  return tDepth > 0;
}

Counts Taken() {
  return tCounts;
}

// Clears the counts and the caller slots but leaves the depth alone, so it is legal inside a
// scope.
void Reset() {
  tCounts = Counts{};
  tCallerCount = 0;
  for (int& n : tKindCallers) n = 0;
}

// Pauses first, because the string's growth, snprintf and dladdr may allocate or lock and would
// otherwise record themselves.
std::string FirstCallers() {
  const PauseScope pause;
  std::string text;
  for (int i = 0; i < tCallerCount; ++i) {
    Dl_info info{};
    const Caller& c = tCallers[i];
    char line[512];
    if (dladdr(c.address, &info) != 0 && info.dli_fname != nullptr) {
      // The offset is taken from the library's load base. Example: a caller at base+0x1234 prints
      // +0x1234, which a tool can map in the library file.
      const auto offset =
          static_cast<unsigned long>(static_cast<char*>(c.address) - static_cast<char*>(info.dli_fbase));
      // Hidden symbols are named by: addr2line -f -C -e <library> <offset>.
      std::snprintf(line, sizeof line, "%s from %s+0x%lx (%s)\n", KindName(c.kind), info.dli_fname, offset,
                    info.dli_sname != nullptr ? info.dli_sname : "hidden symbol: addr2line -f -C -e names it");
    } else {
      // When dladdr fails or gives no file name, only the raw address is printed.
      std::snprintf(line, sizeof line, "%s from %p\n", KindName(c.kind), c.address);
    }
    text += line;
  }
  return text;
}

}  // namespace rtcount

using rtcount::Count;
using rtcount::Kind;

// The build hides symbols by default; these must be seen by the libraries
// the program loads.
#define RTCOUNT_EXPORT __attribute__((visibility("default")))

extern "C" {

RTCOUNT_EXPORT void* malloc(size_t size) noexcept {
  // The return address is the code that called malloc, not malloc itself.
  Count(Kind::kAllocation, __builtin_return_address(0));
  return __libc_malloc(size);
}

RTCOUNT_EXPORT void* calloc(size_t count, size_t size) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  return __libc_calloc(count, size);
}

RTCOUNT_EXPORT void* realloc(void* p, size_t size) noexcept {
  // Counted as an allocation even when p is null or size is zero.
  Count(Kind::kAllocation, __builtin_return_address(0));
  return __libc_realloc(p, size);
}

RTCOUNT_EXPORT void* memalign(size_t alignment, size_t size) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

RTCOUNT_EXPORT void* aligned_alloc(size_t alignment, size_t size) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  // aligned_alloc shares the memalign path, so it is counted once here and not again below.
  return __libc_memalign(alignment, size);
}

RTCOUNT_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  // Rejects an alignment below pointer size or one that is not a power of two. Example: 24 & 23 is
  // 16, so 24 is rejected. The call is counted even when rejected, and *out is left as it was.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

RTCOUNT_EXPORT void free(void* p) noexcept {
  // free(nullptr) is not counted but is still passed on.
  if (p != nullptr) Count(Kind::kFree, __builtin_return_address(0));
  __libc_free(p);
}

RTCOUNT_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  // Counted before the call, whether or not the lock would actually block.
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().mutexLock(mutex);
}

RTCOUNT_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().readLock(lock);
}

RTCOUNT_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().writeLock(lock);
}

RTCOUNT_EXPORT int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().condWait(cond, mutex);
}

RTCOUNT_EXPORT int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* until) {
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().condTimedWait(cond, mutex, until);
}

RTCOUNT_EXPORT int sem_wait(sem_t* sem) {
  Count(Kind::kLock, __builtin_return_address(0));
  return rtcount::NextCalls().semWait(sem);
}

}  // extern "C"

// Counted where the caller asked, not inside the allocator they reach.
RTCOUNT_EXPORT void* operator new(std::size_t size) {
  Count(Kind::kAllocation, __builtin_return_address(0));
  // Zero bytes are asked for as one, so that each new returns a distinct non-null pointer. A null
  // result from the allocator becomes std::bad_alloc.
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

RTCOUNT_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  // Returns null instead of throwing when the allocator fails.
  return __libc_malloc(size == 0 ? 1 : size);
}

RTCOUNT_EXPORT void* operator new[](std::size_t size) {
  Count(Kind::kAllocation, __builtin_return_address(0));
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

RTCOUNT_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count(Kind::kAllocation, __builtin_return_address(0));
  return __libc_malloc(size == 0 ? 1 : size);
}

RTCOUNT_EXPORT void operator delete(void* p) noexcept {
  // Deleting null is not counted, matching free above.
  if (p != nullptr) Count(Kind::kFree, __builtin_return_address(0));
  __libc_free(p);
}

RTCOUNT_EXPORT void operator delete(void* p, std::size_t) noexcept {
  // The size is ignored, since the C library's free does not need it.
  if (p != nullptr) Count(Kind::kFree, __builtin_return_address(0));
  __libc_free(p);
}

RTCOUNT_EXPORT void operator delete[](void* p) noexcept {
  if (p != nullptr) Count(Kind::kFree, __builtin_return_address(0));
  __libc_free(p);
}

RTCOUNT_EXPORT void operator delete[](void* p, std::size_t) noexcept {
  if (p != nullptr) Count(Kind::kFree, __builtin_return_address(0));
  __libc_free(p);
}

// Every dynamic_cast of the programs that link this object, the parser runtime's
// included, goes through a small per-thread cache in front of the C++ library's own.
//
// The parsers' prediction asks the runtime, for every step, what kind of state and
// transition it holds, by dynamic_cast. Each cast that fails walks the class tree and
// compares type names with strcmp: about a third of the JavaScript parse and a seventh of
// the Java parse went there. The answer of a cast depends only on the object's virtual
// table pointer (which names its most derived type and the subobject the pointer is at),
// the source and target types and the hint, so it can be remembered per such key.
#include <cxxabi.h>
#include <dlfcn.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Cast = void* (*)(const void*, const abi::__class_type_info*, const abi::__class_type_info*, std::ptrdiff_t);

#ifdef TOLVANE_WRAPPED_DYNAMIC_CAST
}  // namespace

// A program that links the C++ library from its archive has every call renamed to the
// wrapper at link time (--wrap=__dynamic_cast), and the library's own under the real name.
extern "C" void* __real___dynamic_cast(const void* object, const abi::__class_type_info* source,
                                       const abi::__class_type_info* target, std::ptrdiff_t hint);

namespace {

Cast libraryCast() { return &__real___dynamic_cast; }
#else
Cast libraryCast() {
  static const Cast cast = [] {
    void* found = dlvsym(RTLD_NEXT, "__dynamic_cast", "CXXABI_1.3");
    if (!found) found = dlsym(RTLD_NEXT, "__dynamic_cast");
    if (!found) {
      std::fputs("tolvane-check: the C++ library's __dynamic_cast was not found\n", stderr);
      std::abort();
    }
    return reinterpret_cast<Cast>(found);
  }();
  return cast;
}
#endif

struct Slot {
  const void* table;
  const void* source;
  const void* target;
  std::int32_t hint;
  std::int32_t delta;  // from the object to the result; kNotFound where the cast fails
};
constexpr std::int32_t kNotFound = INT32_MIN;

// A hot loop casts a few dozen kinds of object to a few types each. Zeroed: no key
// matches an empty slot, whose table is null.
constexpr unsigned kSlotBits = 10;

// Each thread's slots, made at its first cast: threads that never cast (the allocator's,
// the waiting main thread) keep no 32 KB of their own, as a static array in every thread's
// TLS block would. Trivial, so that the hot path reads it without a TLS guard.
thread_local Slot* slots = nullptr;
// Set once the thread let its slots go: casts from later destructors skip the cache.
thread_local bool slotsGone = false;

struct SlotsOwner {
  ~SlotsOwner() {
    std::free(slots);
    slots = nullptr;
    slotsGone = true;
  }
};

Slot* makeSlots() {
  if (slotsGone) return nullptr;
  static thread_local SlotsOwner owner;
  (void)owner;
  slots = static_cast<Slot*>(std::calloc(std::size_t{1} << kSlotBits, sizeof(Slot)));
  return slots;
}

}  // namespace

namespace __cxxabiv1 {

#ifdef TOLVANE_WRAPPED_DYNAMIC_CAST
extern "C" void* __wrap___dynamic_cast(const void* object, const __class_type_info* source,
                                       const __class_type_info* target, std::ptrdiff_t hint) {
#else
extern "C" void* __dynamic_cast(const void* object, const __class_type_info* source, const __class_type_info* target,
                                std::ptrdiff_t hint) {
#endif
  const void* table = *static_cast<const void* const*>(object);
  auto key = (reinterpret_cast<std::uintptr_t>(table) + reinterpret_cast<std::uintptr_t>(target) * 31) *
             std::uint64_t{0x9E3779B97F4A7C15};
  Slot* all = slots ? slots : makeSlots();
  if (!all) return libraryCast()(object, source, target, hint);
  Slot& slot = all[key >> (64 - kSlotBits)];
  if (slot.table == table && slot.target == target && slot.source == source && slot.hint == hint) {
    return slot.delta == kNotFound ? nullptr : const_cast<char*>(static_cast<const char*>(object)) + slot.delta;
  }
  void* result = libraryCast()(object, source, target, hint);
  const std::ptrdiff_t delta = result ? static_cast<const char*>(result) - static_cast<const char*>(object) : kNotFound;
  // Offsets past 32 bits are not remembered (no class is that large).
  if (hint != static_cast<std::int32_t>(hint) || delta != static_cast<std::int32_t>(delta) ||
      (result && delta == kNotFound)) {
    return result;
  }
  slot.table = table;
  slot.source = source;
  slot.target = target;
  slot.hint = static_cast<std::int32_t>(hint);
  slot.delta = static_cast<std::int32_t>(delta);
  return result;
}

}  // namespace __cxxabiv1

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <typeinfo>
#include <vector>

// Every cast here runs through the cache (the test links it), each twice: once to fill a
// slot, once to read it.
namespace {

struct A {
  virtual ~A() = default;
  int a = 1;
};
struct B : A {
  int b = 2;
};
struct C : A {
  int c = 3;
};
struct Other {
  virtual ~Other() = default;
  int o = 4;
};
// Two A subobjects: which one a pointer is at decides a cast from it.
struct D : B, C, Other {
  int d = 5;
};
struct VB : virtual A {};
struct VC : virtual A {};
struct VD : VB, VC {};

// A base that asks, while it is built, whether it is part of a Built.
struct Probe {
  Probe();
  virtual ~Probe() = default;
  bool sawBuilt = true;
};
struct Built : Probe {
  int x = 6;
};
Probe::Probe() { sawBuilt = dynamic_cast<Built*>(this) != nullptr; }

template <class Check>
void twice(Check check) {
  check();
  check();
}

void castsAsTheLanguageSays() {
  D d;
  A* fromB = static_cast<B*>(&d);
  A* fromC = static_cast<C*>(&d);
  Other* other = &d;
  twice([&] {
    EXPECT_EQ(dynamic_cast<D*>(fromB), &d);
    EXPECT_EQ(dynamic_cast<D*>(fromC), &d);
    // Across to the sibling base, from either A.
    EXPECT_EQ(dynamic_cast<C*>(fromB), static_cast<C*>(&d));
    EXPECT_EQ(dynamic_cast<B*>(fromC), static_cast<B*>(&d));
    EXPECT_EQ(dynamic_cast<Other*>(fromC), other);
    EXPECT_EQ(dynamic_cast<B*>(other), static_cast<B*>(&d));
    // Two A subobjects: ambiguous from the unrelated base.
    EXPECT_EQ(dynamic_cast<A*>(other), nullptr);
    EXPECT_EQ(dynamic_cast<void*>(fromC), static_cast<void*>(&d));
  });
  B plainB;
  C plainC;
  A* lone = &plainB;
  twice([&] {
    EXPECT_EQ(dynamic_cast<D*>(lone), nullptr);
    EXPECT_EQ(dynamic_cast<C*>(lone), nullptr);
    EXPECT_EQ(dynamic_cast<B*>(lone), &plainB);
    EXPECT_EQ(dynamic_cast<B*>(static_cast<A*>(&plainC)), nullptr);
    EXPECT_THROW(static_cast<void>(dynamic_cast<D&>(*lone)), std::bad_cast);
    EXPECT_EQ(&dynamic_cast<D&>(*fromC), &d);
  });
  // Through a virtual base.
  VD vd;
  A* shared = &vd;
  twice([&] {
    EXPECT_EQ(dynamic_cast<VD*>(shared), &vd);
    EXPECT_EQ(dynamic_cast<VC*>(shared), static_cast<VC*>(&vd));
    EXPECT_EQ(dynamic_cast<VB*>(static_cast<VC*>(&vd)), static_cast<VB*>(&vd));
  });
  // The same object's answer while it is built and after.
  for (int i = 0; i < 2; ++i) {
    Built built;
    EXPECT_FALSE(built.sawBuilt);
    Probe* probe = &built;
    EXPECT_EQ(dynamic_cast<Built*>(probe), &built);
  }
  // Many objects of one type at other addresses share a slot's answer as an offset.
  std::vector<D> many(64);
  for (D& each : many) {
    EXPECT_EQ(dynamic_cast<D*>(static_cast<A*>(static_cast<C*>(&each))), &each);
  }
}

TEST(DynamicCastCache, AnswersAsTheLanguageSays) { castsAsTheLanguageSays(); }

TEST(DynamicCastCache, EachThreadAnswersAlike) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(castsAsTheLanguageSays);
  for (auto& thread : threads) thread.join();
}

// Casts from a thread's destructors that run after the cache let the thread's slots go: an
// object of the thread built before its first cast is destroyed after the cache's own. A
// block of the slots' size, taken first, is likely where the allocator puts them again: the
// casts must neither write into it nor read their answers from it.
struct CastsAtExit {
  bool* answered;
  bool* untouched;
  ~CastsAtExit() {
    std::vector<unsigned char> scribble(std::size_t{32} << 10, 0xA5);
    D d;
    A* fromC = static_cast<C*>(&d);
    *answered = dynamic_cast<D*>(fromC) == &d && dynamic_cast<D*>(fromC) == &d &&
                dynamic_cast<Other*>(static_cast<A*>(static_cast<B*>(&d))) == static_cast<Other*>(&d);
    *untouched = std::all_of(scribble.begin(), scribble.end(), [](unsigned char b) { return b == 0xA5; });
  }
};

TEST(DynamicCastCache, AnswersFromDestructorsAtThreadExit) {
  bool answered = false;
  bool untouched = false;
  std::thread([&] {
    static thread_local CastsAtExit atExit{&answered, &untouched};
    castsAsTheLanguageSays();
  }).join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(untouched);
}

}  // namespace

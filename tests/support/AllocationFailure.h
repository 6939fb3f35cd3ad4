// Allocation failures on demand, for tests that a step which runs out of memory part-way leaves its object as
// it was. While a TAllocationFailure lives, the Nth allocation (counted from 0) of at least MinBytes on this
// thread throws std::bad_alloc; every later one succeeds again. Only programs that link AllocationFailure.cpp
// (the core tests) have the counting operator new.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

class TAllocationFailure {
  public:
    TAllocationFailure(std::size_t failAt, std::size_t minBytes = 1);
    ~TAllocationFailure();
    TAllocationFailure(const TAllocationFailure&) = delete;
    TAllocationFailure& operator=(const TAllocationFailure&) = delete;
    // Whether the failure happened (the step reached the Nth allocation).
    bool Failed() const;
};

// Counts the bytes requested from operator new on this thread while it lives.
class TAllocationCounter {
  public:
    TAllocationCounter();
    ~TAllocationCounter();
    TAllocationCounter(const TAllocationCounter&) = delete;
    TAllocationCounter& operator=(const TAllocationCounter&) = delete;
    unsigned long long Bytes() const;
};

// Runs step with the 0th, 1st, 2nd ... allocation failing until a run reaches no failure; after every failed
// run, check() is called (it should assert that nothing changed). Returns the number of failed runs.
template <typename TStep, typename TCheck> std::size_t ForEachAllocationFailure(TStep step, TCheck check) {
    for (std::size_t n = 0;; ++n) {
        bool failed = false;
        {
            TAllocationFailure inject(n);
            step();
            failed = inject.Failed();
        }
        if (!failed) return n;
        check(n);
    }
}

} // namespace testsupport

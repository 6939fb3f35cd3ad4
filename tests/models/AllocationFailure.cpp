// The counting operator new behind TAllocationFailure, for the core test program.
#include "support/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace testsupport {

namespace {

thread_local bool Armed = false;
thread_local bool Fired = false;
thread_local std::size_t Countdown = 0;
thread_local std::size_t MinBytes = 1;
thread_local bool Counting = false;
thread_local unsigned long long Counted = 0;

void* Allocate(std::size_t n) {
    if (Counting) Counted += n;
    if (Armed && n >= MinBytes) {
        if (Countdown == 0) {
            Armed = false;
            Fired = true;
            throw std::bad_alloc();
        }
        --Countdown;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

TAllocationFailure::TAllocationFailure(std::size_t failAt, std::size_t minBytes) {
    Fired = false;
    Countdown = failAt;
    MinBytes = minBytes;
    Armed = true;
}

TAllocationFailure::~TAllocationFailure() {
    Armed = false;
}

bool TAllocationFailure::Failed() const {
    return Fired;
}

TAllocationCounter::TAllocationCounter() {
    Counted = 0;
    Counting = true;
}

TAllocationCounter::~TAllocationCounter() {
    Counting = false;
}

unsigned long long TAllocationCounter::Bytes() const {
    return Counted;
}

} // namespace testsupport

void* operator new(std::size_t n) {
    return testsupport::Allocate(n);
}
void* operator new[](std::size_t n) {
    return testsupport::Allocate(n);
}
// The non-throwing forms too, so that every allocation of the program pairs with the deletes below (a
// sanitizer runtime would otherwise supply them with its own bookkeeping).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return testsupport::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return testsupport::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

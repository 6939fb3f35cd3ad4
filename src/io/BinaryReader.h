// Bounds-checked little-endian reader over a byte buffer. Every read either succeeds completely or
// fails (returns false) without touching memory outside the buffer; a failed read does not move on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

namespace tarvel {

// Random-access iterator that yields records of T from unaligned little-endian bytes.
template <typename T> struct TRecordIterator {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;
    const std::uint8_t* P = nullptr;

    T operator*() const {
        T v;
        std::memcpy(&v, P, sizeof(T));
        return v;
    }
    T operator[](difference_type n) const { return *(*this + n); }
    TRecordIterator& operator++() {
        P += sizeof(T);
        return *this;
    }
    TRecordIterator operator++(int) {
        TRecordIterator t = *this;
        P += sizeof(T);
        return t;
    }
    TRecordIterator& operator--() {
        P -= sizeof(T);
        return *this;
    }
    TRecordIterator operator--(int) {
        TRecordIterator t = *this;
        P -= sizeof(T);
        return t;
    }
    TRecordIterator& operator+=(difference_type n) {
        P += n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    TRecordIterator& operator-=(difference_type n) {
        P -= n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    friend TRecordIterator operator+(TRecordIterator a, difference_type n) { return a += n; }
    friend TRecordIterator operator+(difference_type n, TRecordIterator a) { return a += n; }
    friend TRecordIterator operator-(TRecordIterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(TRecordIterator a, TRecordIterator b) {
        return (a.P - b.P) / static_cast<difference_type>(sizeof(T));
    }
    friend bool operator==(TRecordIterator a, TRecordIterator b) { return a.P == b.P; }
    friend auto operator<=>(TRecordIterator a, TRecordIterator b) { return a.P <=> b.P; }
};

class TBinaryReader {
  public:
    TBinaryReader() = default;
    explicit TBinaryReader(std::span<const std::uint8_t> data) : Data_(data) {}

    std::uint64_t Size() const { return Data_.size(); }
    std::uint64_t Position() const { return Pos_; }
    std::uint64_t Remaining() const { return Pos_ <= Data_.size() ? Data_.size() - Pos_ : 0; }

    // Seeking past the end is allowed (as with a file); the next read then fails.
    bool Seek(std::int64_t pos) {
        if (pos < 0) return false;
        Pos_ = static_cast<std::uint64_t>(pos);
        return true;
    }
    bool Skip(std::uint64_t n) {
        Pos_ += n;
        return true;
    }

    // True when count records of recordSize bytes are available at the current position.
    bool CanRead(std::uint64_t count, std::uint64_t recordSize) const {
        if (recordSize != 0 && count > Remaining() / recordSize) return false;
        return count * recordSize <= Remaining();
    }

    bool ReadBytes(void* dst, std::uint64_t n) {
        if (n > Remaining()) return false;
        if (n) std::memcpy(dst, Data_.data() + Pos_, static_cast<std::size_t>(n));
        Pos_ += n;
        return true;
    }

    // Trivially copyable little-endian value(s). This build targets little-endian hosts only.
    template <typename T> bool Read(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return ReadBytes(&value, sizeof(T));
    }

    // Resizes dst to count and fills it; nothing is allocated unless the bytes are there.
    template <typename T> bool ReadArray(std::vector<T>& dst, std::uint64_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!CanRead(count, sizeof(T))) return false;
        // Copy-constructs the elements straight from the bytes: no zero-filling pass before the copy.
        const std::uint8_t* p = Data_.data() + Pos_;
        dst.assign(TRecordIterator<T>{p}, TRecordIterator<T>{p + count * sizeof(T)});
        Pos_ += count * sizeof(T);
        return true;
    }

    // Reads count records into dst[first ...]; dst must already be large enough.
    template <typename T> bool ReadInto(std::vector<T>& dst, std::size_t first, std::uint64_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (first > dst.size() || count > dst.size() - first) return false;
        if (!CanRead(count, sizeof(T))) return false;
        return ReadBytes(dst.data() + first, count * sizeof(T));
    }

    template <typename T> bool ReadValue(T& v) { return Read(v); }
    bool ReadInt32(std::int32_t& v) { return Read(v); }
    bool ReadUInt32(std::uint32_t& v) { return Read(v); }
    bool ReadInt16(std::int16_t& v) { return Read(v); }
    bool ReadUInt16(std::uint16_t& v) { return Read(v); }
    bool ReadFloat(float& v) { return Read(v); }

  private:
    std::span<const std::uint8_t> Data_;
    std::uint64_t Pos_ = 0;
};

// The bounds-checked reader plus a budget for what one file may make the program allocate. Every record read
// through it takes its bytes from the budget, which is a small multiple of the file's size: a file whose
// offsets point many records at the same bytes cannot make a model many times larger than itself, while
// sections that share some bytes stay readable.
class TBudgetReader {
  public:
    static constexpr std::uint64_t BudgetFactor = 4;

    explicit TBudgetReader(std::span<const std::uint8_t> data, std::uint64_t factor = BudgetFactor)
        : R(data), Budget_(data.size() * factor) {}

    TBinaryReader R;

    bool Seek(std::int64_t pos) { return R.Seek(pos); }
    bool SeekTo(std::uint64_t pos) {
        return pos <= static_cast<std::uint64_t>(INT64_MAX) && R.Seek(static_cast<std::int64_t>(pos));
    }
    std::uint64_t Size() const { return R.Size(); }
    // True when count records of size bytes are there and fit the budget; takes them from the budget.
    bool Take(std::uint64_t count, std::uint64_t size) {
        if (!R.CanRead(count, size)) return false;
        const std::uint64_t n = count * size;
        if (n > Budget_) return false;
        Budget_ -= n;
        return true;
    }
    template <typename T> bool Read(T& v) { return Take(1, sizeof(T)) && R.Read(v); }
    template <typename T> bool ReadArray(std::vector<T>& v, std::uint64_t count) {
        return Take(count, sizeof(T)) && R.ReadArray(v, count);
    }
    // Could count records of size bytes still be in the file (ignoring where they are)?
    bool Plausible(std::uint64_t count, std::uint64_t size) const { return count <= R.Size() / size; }

  private:
    std::uint64_t Budget_;
};

} // namespace tarvel

/*
 * Defines the host's out-of-range exceptions, a base that forbids copying, and two bounds-checked
 * containers, Array and Tab, each wrapping a std::vector. Every indexed access runs a private
 * check first and throws when the index is negative or at or past the count. Array throws
 * Util::OutOfRangeException with kArrayOutOfBoundsMessage, while Tab throws TabOutOfRangeException
 * with its fixed message. Tab's data() skips the check, so those callers must keep indices in
 * range themselves.
 */
#pragma once
// The host's array exceptions and its bounds-checked table types.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace MaxSDK::Util {
// Thrown by the host's bounds-checked arrays; what() is the host's message.
class OutOfRangeException : public std::out_of_range {
public:
    explicit OutOfRangeException(const char* msg) : std::out_of_range(msg) {}
    // Returns what(), which is the message given at construction.
    const char* GetMessage() const { return what(); }
};

// The protected constructor and destructor mean this only serves as a base; a class deriving from
// it cannot be copied or copy-assigned.
class Noncopyable {
protected:
    Noncopyable() = default;
    ~Noncopyable() = default;

public:
    Noncopyable(const Noncopyable&) = delete;
    Noncopyable& operator=(const Noncopyable&) = delete;
};
}  // namespace MaxSDK::Util

namespace MaxSDK {
inline constexpr const char* kArrayOutOfBoundsMessage =
    "Argument index out of bounds, passed into a MaxSDK::Array::operator[]";

// Bounds-checked growable array.
template <class T>
class Array {
public:
    Array() = default;
    int length() const { return static_cast<int>(data_.size()); }
    T& operator[](int i) {
        check(i);
        return data_[static_cast<size_t>(i)];
    }
    const T& operator[](int i) const {
        check(i);
        return data_[static_cast<size_t>(i)];
    }
    void append(T v) { data_.push_back(std::move(v)); }
    void removeAll() { data_.clear(); }
    void reserve(int n) { data_.reserve(static_cast<size_t>(n)); }

private:
    // Valid indices are 0 through length() - 1. With three elements, index 3 or -1 throws and
    // nothing is read.
    void check(int i) const {
        if (i < 0 || i >= length()) throw Util::OutOfRangeException(kArrayOutOfBoundsMessage);
    }
    std::vector<T> data_;
};
}  // namespace MaxSDK

class TabOutOfRangeException : public std::out_of_range {
public:
    TabOutOfRangeException() : std::out_of_range("Invalid index passed into a Max SDK Tab::operator[]") {}
};

// The host's table: bounds-checked element access.
template <class T>
class Tab {
public:
    int Count() const { return static_cast<int>(data_.size()); }
    T& operator[](int i) {
        check(i);
        return data_[static_cast<size_t>(i)];
    }
    const T& operator[](int i) const {
        check(i);
        return data_[static_cast<size_t>(i)];
    }
    // Returns the index of the first appended item. For example, Count 2 plus three items gives
    // Count 5 and returns 5 - 3 = 2.
    int Append(int n, const T* items) {
        for (int k = 0; k < n; ++k) data_.push_back(items[k]);
        return Count() - n;
    }
    void Append(const T& item) { data_.push_back(item); }
    // Changes the element count; new elements are value-initialised.
    void SetCount(int n) { data_.resize(static_cast<size_t>(n)); }
    // Only reserves capacity; Count() stays the same.
    void Resize(int n) { data_.reserve(static_cast<size_t>(n)); }
    void ZeroCount() { data_.clear(); }
    // The index is checked, but the pointer goes stale once the vector reallocates, for example on
    // a growing Append or SetCount.
    T* Addr(int i) {
        check(i);
        return &data_[static_cast<size_t>(i)];
    }
    // Unchecked access for hot loops that stay inside [0, Count()).
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

private:
    void check(int i) const {
        if (i < 0 || i >= Count()) throw TabOutOfRangeException();
    }
    std::vector<T> data_;
};

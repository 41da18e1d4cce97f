// Arrays with the system's bounds: indexed from 0 to an upper bound, in one
// or two dimensions, re-created (emptied) by ReDim.
//
// Rule data decides many of the indexes (a hexadecimal digit in a coefficient
// field, a row number in a list), so an index past the bounds is not a
// programmer's error but a fault in the data: at() throws SubscriptError,
// which names the array, and the caller reports it to the user.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/errors.h"

namespace tally::run {

//! An index beyond an array's bounds (from rule data, as a row code or a
//! list element naming a row the area does not have).
class SubscriptError : public Error {
 public:
  using Error::Error;
};

template <typename T>
class Array1D {
 public:
  Array1D() = default;
  //! Bounds 0..ub, every element T{}; ub < 0 gives no elements.
  explicit Array1D(long ub) { ReDim(ub); }
  void ReDim(long ub) { v_.assign(ub < 0 ? 0 : static_cast<std::size_t>(ub) + 1, T{}); }
  //! Upper bound; -1 when unallocated.
  long UBound() const { return static_cast<long>(v_.size()) - 1; }
  bool Has(long i) const { return i >= 0 && i <= UBound(); }
  T& at(long i) {
    Check(i);
    return v_[static_cast<std::size_t>(i)];
  }
  const T& at(long i) const {
    Check(i);
    return v_[static_cast<std::size_t>(i)];
  }
  //! The element, or T{} when i is outside the bounds.
  T get(long i) const { return Has(i) ? v_[static_cast<std::size_t>(i)] : T{}; }
  std::size_t size() const { return v_.size(); }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

 private:
  // The test stays small enough to be inlined into every access; the
  // message is made out of line, only when it fails.
  void Check(long i) const {
    if (!Has(i)) [[unlikely]]
      Fail(i);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void Fail(long i) const {
    throw SubscriptError("index " + std::to_string(i) + " outside 0.." + std::to_string(UBound()));
  }
  std::vector<T> v_;
};

template <typename T>
class Array2D {
 public:
  Array2D() = default;
  //! Bounds (0..ub1, 0..ub2), every element T{}.
  Array2D(long ub1, long ub2) { ReDim(ub1, ub2); }
  void ReDim(long ub1, long ub2) {
    n1_ = ub1 < 0 ? 0 : ub1 + 1;
    n2_ = ub2 < 0 ? 0 : ub2 + 1;
    v_.assign(static_cast<std::size_t>(n1_) * static_cast<std::size_t>(n2_), T{});
  }
  //! Upper bound of the first (dim 1) or second (dim 2) dimension; -1 when empty.
  long UBound(int dim = 1) const { return (dim == 1 ? n1_ : n2_) - 1; }
  bool Has(long i, long j) const { return i >= 0 && i < n1_ && j >= 0 && j < n2_; }
  T& at(long i, long j) {
    Check(i, j);
    return v_[Index(i, j)];
  }
  const T& at(long i, long j) const {
    Check(i, j);
    return v_[Index(i, j)];
  }
  //! The element, or T{} when (i, j) is outside the bounds.
  T get(long i, long j) const { return Has(i, j) ? v_[Index(i, j)] : T{}; }
  std::size_t size() const { return v_.size(); }

 private:
  std::size_t Index(long i, long j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(n2_) + static_cast<std::size_t>(j);
  }
  void Check(long i, long j) const {
    if (!Has(i, j)) [[unlikely]]
      Fail(i, j);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void Fail(long i, long j) const {
    throw SubscriptError("index (" + std::to_string(i) + ", " + std::to_string(j) + ") outside (0.." +
                         std::to_string(n1_ - 1) + ", 0.." + std::to_string(n2_ - 1) + ")");
  }
  long n1_ = 0;
  long n2_ = 0;
  std::vector<T> v_;
};

}  // namespace tally::run

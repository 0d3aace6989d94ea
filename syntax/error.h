// Parse errors as values: a message with a span range, and a Result type.
// Nothing throws across layers; every parser returns Result<T>, or
// Result<void> when it has nothing to give back but success.
#pragma once

#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "syntax/tokens.h"

namespace tfwrap::syntax {

// Its members are out of line (error.cpp): every rule's error path moves,
// copies and drops one, and the inline std::string code of each was
// compiled again in every file.
struct Error {
  std::string message;
  Span start;
  Span end;

  Error() = default;
  Error(std::string msg, Span at);
  Error(std::string msg, Span from, Span to);
  // A fixed message, without a std::string built at each caller.
  Error(const char* msg, Span at);
  Error(const char* msg, Span from, Span to);
  Error(const Error& o);
  Error(Error&& o) noexcept;
  Error& operator=(const Error& o);
  Error& operator=(Error&& o) noexcept;
  ~Error();
};

// The pieces, one after the other: messages are built of many pieces, and
// one call costs less to compile than a chain of `+` on std::string.
std::string concat(std::initializer_list<std::string_view> pieces);

// What Result throws when asked for the alternative that is not there.
struct AbsentAlternative : std::exception {
  // Out of line, so that its vtable is in one file.
  const char* what() const noexcept override;
};

namespace detail {
// Throws AbsentAlternative: one throw for every Result<T>.
[[noreturn]] void throw_absent_alternative();
}  // namespace detail

// A value or an error. Hand-made rather than a std::variant<T, Error>: every
// rule returns one, and the variant's machinery (visit tables for each
// special member) was compiled again for each T in every translation unit.
// Asking for the alternative that is not there throws, as std::get would
// (its own exception: std::bad_variant_access would take <variant> into
// every file).
template <class T>
class [[nodiscard]] Result {
 public:
  // By reference, so a returned local is moved once, straight into place.
  Result(const T& value) : ok_(true) { ::new (&value_) T(value); }
  Result(T&& value) : ok_(true) { ::new (&value_) T(std::move(value)); }
  Result(const Error& err) : ok_(false) { ::new (&error_) Error(err); }
  Result(Error&& err) : ok_(false) { ::new (&error_) Error(std::move(err)); }
  Result(const Result& o) : ok_(o.ok_) {
    if (ok_)
      ::new (&value_) T(o.value_);
    else
      ::new (&error_) Error(o.error_);
  }
  Result(Result&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : ok_(o.ok_) {
    if (ok_)
      ::new (&value_) T(std::move(o.value_));
    else
      ::new (&error_) Error(std::move(o.error_));
  }
  Result& operator=(const Result& o) {
    if (this != &o) {
      Result copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Result& operator=(Result&& o) noexcept {
    // Otherwise a throwing move would leave this holding nothing.
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (this != &o) {
      destroy();
      ok_ = o.ok_;
      if (ok_)
        ::new (&value_) T(std::move(o.value_));
      else
        ::new (&error_) Error(std::move(o.error_));
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    check(ok_);
    return value_;
  }
  const T& value() const& {
    check(ok_);
    return value_;
  }
  T&& value() && {
    check(ok_);
    return std::move(value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const Error& error() const& {
    check(!ok_);
    return error_;
  }
  Error&& error() && {
    check(!ok_);
    return std::move(error_);
  }

 private:
  static void check(bool present) {
    if (!present) detail::throw_absent_alternative();
  }
  void destroy() {
    if (ok_)
      value_.~T();
    else
      error_.~Error();
  }

  union {
    T value_;
    Error error_;
  };
  bool ok_;
};

// Success or an error, in one pointer: the recursive rules of the grammar
// return it, so each level of nesting pays a word for it rather than a whole
// Error. The error is allocated only when there is one.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // success
  // Out of line (error.cpp): the error paths of every rule make one.
  Result(const Error& err);
  Result(Error&& err);
  Result(const Result& o);
  Result(Result&& o) noexcept : error_(o.error_) { o.error_ = nullptr; }
  Result& operator=(Result o) noexcept {
    std::swap(error_, o.error_);
    return *this;
  }
  ~Result() { delete error_; }

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }

  const Error& error() const& {
    check(!ok());
    return *error_;
  }
  Error&& error() && {
    check(!ok());
    return std::move(*error_);
  }

 private:
  static void check(bool present) {
    if (!present) detail::throw_absent_alternative();
  }

  Error* error_ = nullptr;  // owned
};

// Early return of an error from a function that itself returns a Result.
#define TFWRAP_TRY(var, expr)                                       \
  auto var##_result_ = (expr);                                      \
  if (!var##_result_.ok()) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()

// The same for a value that is only checked, not used.
#define TFWRAP_TRY_VOID(expr)                                           \
  do {                                                                  \
    auto tfwrap_result_ = (expr);                                       \
    if (!tfwrap_result_.ok()) return std::move(tfwrap_result_).error(); \
  } while (0)

}  // namespace tfwrap::syntax

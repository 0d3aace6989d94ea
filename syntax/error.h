// Parse errors as values: a message with a span range, and a Result type.
// Nothing throws across layers; every parser returns Result<T>.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "syntax/tokens.h"

namespace tfwrap::syntax {

struct Error {
  std::string message;
  Span start;
  Span end;

  Error() = default;
  Error(std::string msg, Span at) : message(std::move(msg)), start(at), end(at) {}
  Error(std::string msg, Span from, Span to) : message(std::move(msg)), start(from), end(to) {}
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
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

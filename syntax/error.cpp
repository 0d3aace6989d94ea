// Error's members, Result<void>'s making of one and Result's throw, out of
// line (see error.h).
#include "syntax/error.h"

#include <string>
#include <utility>

namespace tfwrap::syntax {

// Builds the errors that parsers return, joins message pieces, and raises the exception for
// reading an absent alternative. An Error given one span uses it as both start and end.
Error::Error(std::string msg, Span at) : message(std::move(msg)), start(at), end(at) {}
Error::Error(std::string msg, Span from, Span to) : message(std::move(msg)), start(from), end(to) {}
Error::Error(const char* msg, Span at) : message(msg), start(at), end(at) {}
Error::Error(const char* msg, Span from, Span to) : message(msg), start(from), end(to) {}
Error::Error(const Error& o) = default;
Error::Error(Error&& o) noexcept = default;
Error& Error::operator=(const Error& o) = default;
Error& Error::operator=(Error&& o) noexcept = default;
Error::~Error() = default;

Result<void>::Result(const Error& err) : error_(new Error(err)) {}
Result<void>::Result(Error&& err) : error_(new Error(std::move(err))) {}
// Each Result<void> deletes the Error it points to, so a copy needs its own; a shared pointer
// would be freed twice. Success stays null and allocates nothing.
Result<void>::Result(const Result& o) : error_(o.error_ ? new Error(*o.error_) : nullptr) {}

std::string concat(std::initializer_list<std::string_view> pieces) {
  // Summing first lets one reservation hold every append: "ab" and "cde" reserve 5.
  size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out += p;
  return out;
}

const char* AbsentAlternative::what() const noexcept {
  return "Result: the alternative asked for is not there";
}

void detail::throw_absent_alternative() { throw AbsentAlternative(); }

}  // namespace tfwrap::syntax

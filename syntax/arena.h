// The arena that owns one expansion's syntax tree, and the two views the
// nodes hold: `List<T>` (nodes side by side) and `Tokens` (token trees as
// written, a slice of a stream's storage).
//
// Nodes are trivially destructible and trivially copyable: dropping a tree is
// freeing the arena's blocks, and copying a node copies a few pointers. The
// tokens they point at stay where they were received (the arena keeps a share
// of the parsed stream) or, for tokens the parser or a rewriter makes, in the
// arena itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "syntax/tokens.h"

namespace tfwrap::syntax {

// Nodes of type T side by side; never changed once built (rewriters build new
// lists rather than editing a parsed one).
template <class T>
class List {
 public:
  constexpr List() = default;
  constexpr List(const T* data, size_t size) : data_(data), size_(static_cast<uint32_t>(size)) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

 private:
  const T* data_ = nullptr;
  uint32_t size_ = 0;
};

// Consecutive token trees of one stream, as written.
class Tokens {
 public:
  constexpr Tokens() = default;
  constexpr Tokens(const TokenTree* first, const TokenTree* last) : first_(first), last_(last) {}
  // All of `ts`, which must outlive the view.
  explicit Tokens(const TokenStream& ts) : first_(ts.begin()), last_(ts.end()) {}

  size_t size() const { return static_cast<size_t>(last_ - first_); }
  bool empty() const { return first_ == last_; }
  const TokenTree& operator[](size_t i) const { return first_[i]; }
  const TokenTree* begin() const { return first_; }
  const TokenTree* end() const { return last_; }

  TokenStream to_stream() const;

 private:
  const TokenTree* first_ = nullptr;
  const TokenTree* last_ = nullptr;
};

class Arena {
 public:
  Arena();
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(size_t size, size_t align);

  template <class T>
  T* make(const T& value) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    return ::new (allocate(sizeof(T), alignof(T))) T(value);
  }
  template <class T>
  List<T> list(const T* items, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "lists are copied bytewise");
    if (n == 0) return List<T>();
    T* data = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    for (size_t i = 0; i < n; ++i) ::new (data + i) T(items[i]);
    return List<T>(data, n);
  }

  // Token storage that lives as long as the arena: a share of a parsed
  // stream (so that nodes may point into it), and tokens made anew.
  void keep_alive(const TokenStream& ts);
  Tokens keep(TokenStream ts);
  const Ident* ident(Ident i);
  const Literal* literal(Literal l);
  const Group* group(Group g);
  const Punct* punct(Punct p) { return make(p); }

 private:
  // Owned here, by hand: <memory> would cost every file that includes this
  // header a good part of its compile time.
  struct Owned;
  Owned& own();
  Owned* owned_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// A list under construction, grown inside the arena.
template <class T>
class ListBuilder {
 public:
  explicit ListBuilder(Arena& arena) : arena_(arena) {}

  void push_back(const T& value) {
    if (size_ == capacity_) grow();
    ::new (data_ + size_++) T(value);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }
  List<T> finish() const { return List<T>(data_, size_); }

 private:
  void grow() {
    static_assert(std::is_trivially_copyable_v<T>, "lists are copied bytewise");
    // From 2: most lists (parameters, path segments) hold one or two, and
    // what a list outgrows stays in the arena.
    size_t cap = capacity_ ? capacity_ * 2 : 2;
    T* data = static_cast<T*>(arena_.allocate(sizeof(T) * cap, alignof(T)));
    for (size_t i = 0; i < size_; ++i) ::new (data + i) T(data_[i]);
    data_ = data;
    capacity_ = cap;
  }

  Arena& arena_;
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tfwrap::syntax

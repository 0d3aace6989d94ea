// The arena's blocks and the token storage it keeps alive.
#include "syntax/arena.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace tfwrap::syntax {

struct Arena::Owned {
  // Values in chunks that never move, so nodes may point into them; by
  // hand, as std::deque's code cost this file half its compile time.
  template <class T>
  class Kept {
   public:
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() {
      for (Chunk* c = last_; c;) {
        for (uint32_t i = 0; i < c->used; ++i) c->at(i)->~T();
        Chunk* prev = c->prev;
        std::free(c);
        c = prev;
      }
    }
    T& push(T&& value) {
      if (!last_ || last_->used == kPerChunk) {
        void* mem = std::malloc(sizeof(Chunk));
        if (!mem) throw std::bad_alloc();
        Chunk* c = ::new (mem) Chunk;
        c->prev = last_;
        last_ = c;
      }
      T* p = ::new (last_->at(last_->used)) T(std::move(value));
      ++last_->used;
      return *p;
    }

   private:
    static constexpr uint32_t kPerChunk = 32;
    struct Chunk {
      Chunk* prev = nullptr;
      uint32_t used = 0;
      alignas(T) unsigned char slots[kPerChunk * sizeof(T)];
      T* at(uint32_t i) { return reinterpret_cast<T*>(slots) + i; }
    };
    Chunk* last_ = nullptr;
  };

  // The blocks of allocate(), each starting with a link to the one before.
  void* blocks = nullptr;
  size_t made = 0;
  Kept<TokenTree> trees;
  Kept<TokenStream> streams;

  ~Owned() {
    for (void* b = blocks; b;) {
      void* prev = *static_cast<void**>(b);
      std::free(b);
      b = prev;
    }
  }
};

namespace {
// Blocks grow with the tree, so a large input takes few of them and a small
// one wastes little.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kMaxBlock = size_t(1) << 20;
}  // namespace

Arena::Arena() : owned_(nullptr) {}
Arena::~Arena() { delete owned_; }

// Made on first use: many arenas (a rewriter's scratch) never hold anything.
Arena::Owned& Arena::own() {
  if (!owned_) owned_ = new Owned;
  return *owned_;
}

void* Arena::allocate(size_t size, size_t align) {
  auto aligned = [&](char* p) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1));
  };
  if (next_) {
    char* p = aligned(next_);
    if (p <= end_ && size <= static_cast<size_t>(end_ - p)) {
      next_ = p + size;
      return p;
    }
  }
  Owned& o = own();
  size_t block = o.made >= 8 ? kMaxBlock : kFirstBlock << o.made;  // 4 KiB doubling to 1 MiB
  if (block < sizeof(void*) + size + align) block = sizeof(void*) + size + align;
  void* mem = std::malloc(block);
  if (!mem) throw std::bad_alloc();
  *static_cast<void**>(mem) = o.blocks;
  o.blocks = mem;
  ++o.made;
  char* p = aligned(static_cast<char*>(mem) + sizeof(void*));
  next_ = p + size;
  end_ = static_cast<char*>(mem) + block;
  return p;
}

void Arena::keep_alive(const TokenStream& ts) { own().streams.push(TokenStream(ts)); }

Tokens Arena::keep(TokenStream ts) {
  if (ts.empty()) return Tokens();
  const TokenStream& kept = own().streams.push(std::move(ts));
  return Tokens(kept);
}

const Ident* Arena::ident(Ident i) { return own().trees.push(TokenTree(std::move(i))).ident(); }

const Literal* Arena::literal(Literal l) {
  return own().trees.push(TokenTree(std::move(l))).literal();
}

const Group* Arena::group(Group g) { return own().trees.push(TokenTree(std::move(g))).group(); }

TokenStream Tokens::to_stream() const {
  TokenStream out;
  out.append(first_, last_);
  return out;
}

}  // namespace tfwrap::syntax

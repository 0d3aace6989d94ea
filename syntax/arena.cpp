// The arena's blocks and the token storage it keeps alive.
#include "syntax/arena.h"

#include <cstdlib>
#include <deque>
#include <vector>

namespace tfwrap::syntax {

struct Arena::Owned {
  std::vector<void*> blocks;
  // Deques: what they hold never moves, so nodes may point into it.
  std::deque<TokenTree> trees;
  std::deque<TokenStream> streams;

  ~Owned() {
    for (void* b : blocks) std::free(b);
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
  const size_t made = own().blocks.size();
  size_t block = made >= 8 ? kMaxBlock : kFirstBlock << made;  // 4 KiB doubling to 1 MiB
  if (block < size + align) block = size + align;
  void* mem = std::malloc(block);
  if (!mem) throw std::bad_alloc();
  own().blocks.push_back(mem);
  char* p = aligned(static_cast<char*>(mem));
  next_ = p + size;
  end_ = static_cast<char*>(mem) + block;
  return p;
}

void Arena::keep_alive(const TokenStream& ts) { own().streams.push_back(ts); }

Tokens Arena::keep(TokenStream ts) {
  if (ts.empty()) return Tokens();
  const TokenStream& kept = own().streams.emplace_back(std::move(ts));
  return Tokens(kept);
}

const Ident* Arena::ident(Ident i) { return own().trees.emplace_back(std::move(i)).ident(); }

const Literal* Arena::literal(Literal l) {
  return own().trees.emplace_back(std::move(l)).literal();
}

const Group* Arena::group(Group g) { return own().trees.emplace_back(std::move(g)).group(); }

TokenStream Tokens::to_stream() const {
  TokenStream out;
  out.append(first_, last_);
  return out;
}

}  // namespace tfwrap::syntax

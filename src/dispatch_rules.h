// What run-time dispatch for a specialized module needs decided first: the
// `dispatch` argument, the copies, and which functions the dispatching
// module forwards (the rules; the output is src/dispatch_emit's).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

// `dispatch`, `dispatch(static)`, `dispatch(dot, sum)` among the arguments of
// `unsafe_target_feature_specialize`.
struct Dispatch {
  syntax::Span span;          // the `dispatch` keyword
  bool compile_time = false;  // `static`: choose by `cfg!(target_feature)` alone
  // The functions asked for by name; empty: every function that can be dispatched.
  std::vector<syntax::Ident> names;
};

// One copy of the module, as the dispatcher calls it.
struct DispatchCopy {
  syntax::Ident name;                 // `kernels_avx2_fma`
  std::vector<std::string> features;  // its feature list
  syntax::Span lit_span;              // its feature literal
  // Its `conditional` cfg, or null; points into the parsed arguments.
  const syntax::TokenStream* condition = nullptr;
};

// What `dispatch` makes of a module, decided once before the copies are
// emitted, since each copy carries its own table.
struct DispatchPlan {
  const Dispatch* options = nullptr;
  const syntax::ItemMod* module = nullptr;
  // The copies whose item selection succeeds, in argument order (the last
  // one that can run wins); an empty list means no dispatching module.
  std::vector<DispatchCopy> copies;
  // The dispatched functions, in order, as the first copy has them.
  std::vector<const syntax::ItemFn*> functions;
  // Set: the whole dispatching module is this error, and no copy has a table.
  std::optional<syntax::Error> error;
  // False when the module already uses a name the tables would take: the
  // module then compiles as before, with its dispatchers and no tables.
  bool tables = true;
};

DispatchPlan plan_dispatch(const Dispatch& options, const syntax::ItemMod& module,
                           const std::vector<DispatchCopy>& copies);

namespace dispatch_rules {

// The names the tables take: the struct in the dispatching module, its
// static in each copy, the two functions that hand it out. A module that
// already uses one gets no tables (`DispatchPlan::tables`).
inline constexpr const char* kTable = "Table";
inline constexpr const char* kTableStatic = "TABLE";
inline constexpr const char* kTableFn = "table";
inline constexpr const char* kTablesFn = "tables";

// Names with the items they belong to, looked up among a module's items,
// which may number thousands: sorted once, then searched. The names are
// views of the module's identifiers, which outlive the index.
class NameIndex {
 public:
  struct Entry {
    std::string_view name;
    size_t item;  // the index among the module's items
  };
  // The entries of one name, in item order.
  struct Range {
    const Entry* first;
    const Entry* last;
    const Entry* begin() const { return first; }
    const Entry* end() const { return last; }
    bool empty() const { return first == last; }
  };

  void add(std::string_view name, size_t item) { entries_.push_back({name, item}); }
  // Once, after the last `add` and before any lookup.
  void sort();
  Range find(std::string_view name) const;
  bool contains(std::string_view name) const { return !find(name).empty(); }

 private:
  std::vector<Entry> entries_;
};

// Names that each copy defines for itself: a signature that uses one means a
// different type in every copy, which no single dispatcher can have.
NameIndex per_copy_names(const syntax::ItemMod& module);

// A `use` the dispatcher repeats, so that the names in the signatures mean
// what they mean in the copies: unmarked, and not reaching into the module
// itself (`self::…`, or a path through one of its own items).
bool repeats_use(const syntax::Item& item, const NameIndex& own);

}  // namespace dispatch_rules

}  // namespace tfwrap

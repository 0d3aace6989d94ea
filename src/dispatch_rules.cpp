// Which functions a dispatching module can forward to: the analysis of the
// module's names and of each copy's signatures, as
// `unsafe_target_feature_specialize(…, dispatch)` plans it before any copy
// is written.
#include "src/dispatch_rules.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/refusals.h"
#include "src/rewrite_items.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/print.h"
#include "syntax/token_walk.h"

// A named namespace: the core is compiled as unity files, where helpers in
// another source's anonymous namespace would clash with these.
namespace tfwrap::dispatch_rules {

using syntax::Attribute;
using syntax::Error;
using syntax::Ident;
using syntax::Item;
using syntax::ItemFn;
using syntax::ItemMod;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// ---- names ----------------------------------------------------------------

namespace {
// By name, then by item: the entries of one name stand together, in item order.
int compare_entries(const void* a, const void* b) {
  const auto& x = *static_cast<const NameIndex::Entry*>(a);
  const auto& y = *static_cast<const NameIndex::Entry*>(b);
  if (const int c = x.name.compare(y.name)) return c;
  return x.item < y.item ? -1 : x.item > y.item ? 1 : 0;
}
}  // namespace

// qsort, not std::sort: one comparison function instead of the sort's
// templates, which every build of the core would compile.
void NameIndex::sort() {
  if (!entries_.empty())
    std::qsort(entries_.data(), entries_.size(), sizeof(Entry), compare_entries);
}

NameIndex::Range NameIndex::find(std::string_view name) const {
  // The first entry not below `name`, then the run of entries equal to it.
  const Entry* first = entries_.data();
  size_t count = entries_.size();
  while (count > 0) {
    const size_t half = count / 2;
    if (first[half].name < name) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  const Entry* last = first;
  const Entry* const end = entries_.data() + entries_.size();
  while (last != end && last->name == name) ++last;
  return {first, last};
}

// ---- what the module defines ---------------------------------------------

NameIndex per_copy_names(const ItemMod& module) {
  NameIndex names;
  for (size_t i = 0; i < module.items.size(); ++i) {
    const Item& item = module.items[i];
    if (item.mod) {
      names.add(item.mod->ident->unraw(), i);
    } else if (item.other) {
      if (const Ident* name = item.other->ident) names.add(name->unraw(), i);
    }
  }
  names.sort();
  return names;
}

bool repeats_use(const Item& item, const NameIndex& own) {
  const syntax::ItemOther* use = item.other;
  if (!use || use->kind != syntax::ItemKind::Use) return false;
  for (const Attribute& a : use->attrs)
    if (is_selection_mark(a)) return false;
  const syntax::Tokens& ts = use->rest;
  size_t i = use->vis.tokens.size() + 1;  // `use`
  if (i + 1 < ts.size() && ts[i].is_punct(':') && ts[i + 1].is_punct(':')) i += 2;
  if (i >= ts.size() || !ts[i].ident()) return true;
  const Ident& first = *ts[i].ident();
  return first.text() != "self" && !own.contains(first.unraw());
}

namespace {

// The first identifier of `ts` (any depth, in source order) that is in
// `names` but not in `except`.
const Ident* first_named(const TokenStream& ts, const NameIndex& names, const NameIndex& except) {
  const TokenTree* found =
      syntax::find_at_any_depth(ts, syntax::Braces::Enter, [&](const TokenStream& s, size_t i) {
        const Ident* id = s[i].ident();
        return id && names.contains(id->unraw()) && !except.contains(id->unraw());
      });
  return found ? found->ident() : nullptr;
}

// ---- which functions can be dispatched -----------------------------------

// The functions one copy keeps: by the index of the item, whether it keeps it.
struct CopyFns {
  const DispatchCopy* copy;
  std::vector<uint8_t> kept;
};

// What a copy keeps, by the same selection that the copies go through;
// false when that selection fails (the copy then is an error of its own).
bool kept_functions(const ItemMod& module, CopyFns& out) {
  out.kept.assign(module.items.size(), 0);
  for (size_t i = 0; i < module.items.size(); ++i) {
    const Item& item = module.items[i];
    if (is_verbatim(item)) return false;
    auto kept = kept_by_features(item.attrs(), out.copy->features);
    if (!kept.ok()) return false;
    out.kept[i] = item.fn && kept.value();
  }
  return true;
}

// The printed parts of a signature that every copy's version must share.
std::string signature_shape(const ItemFn& fn) {
  TokenStream ts;
  syntax::to_tokens(fn.vis, ts);
  if (fn.sig.unsafety) ts.push_back(*fn.sig.unsafety);
  syntax::header_generics(fn.sig.generics, ts);
  for (const syntax::FnArg& arg : fn.sig.inputs) {
    ts.push_back(syntax::Punct(',', syntax::Spacing::Alone, Span::call_site()));
    if (arg.typed) syntax::to_tokens(arg.typed->ty, ts);
  }
  if (fn.sig.output) syntax::to_tokens(*fn.sig.output, ts);
  syntax::where_clause(fn.sig.generics, ts);
  return ts.to_string();
}

bool param_has_attrs(const syntax::PatType& p) {
  if (!p.attrs.empty()) return true;
  return !syntax::visit(p.pat, [](const auto& pat) { return pat.attrs; }).empty();
}

NameIndex generic_names(const syntax::Generics& g) {
  NameIndex out;
  for (const syntax::GenericParam& p : g.params) {
    if (!p.lifetime) out.add(p.name().unraw(), 0);
  }
  out.sort();
  return out;
}

// The signature's tokens in which a name of the module could stand.
TokenStream signature_types(const syntax::Signature& sig) {
  TokenStream ts;
  syntax::header_generics(sig.generics, ts);
  for (const syntax::FnArg& arg : sig.inputs)
    if (arg.typed) syntax::to_tokens(arg.typed->ty, ts);
  if (sig.output) syntax::to_tokens(*sig.output, ts);
  syntax::where_clause(sig.generics, ts);
  return ts;
}

struct Context {
  const ItemMod& module;
  std::vector<CopyFns> copies;  // those whose selection succeeds, in argument order
  NameIndex own_names;
  NameIndex fns;  // the module's functions
};

// The first version of `name` that `copy` keeps, or null.
const ItemFn* version(const Context& cx, const CopyFns& copy, std::string_view name) {
  for (const NameIndex::Entry& e : cx.fns.find(name))
    if (copy.kept[e.item]) return cx.module.items[e.item].fn;
  return nullptr;
}

// What in the function itself rules out a dispatcher, or null.
const char* unfit(const ItemFn& fn) {
  const syntax::Signature& sig = fn.sig;
  if (fn.vis.kind == syntax::VisKind::Inherited) return "it is not public";
  for (const Attribute& a : fn.attrs)
    if (is_path_eq(a.path, "test")) return "it is a test";
  if (sig.constness) return "it is a `const fn`";
  if (sig.asyncness) return "it is an `async fn`";
  if (sig.abi) return "it has an `extern` ABI";
  if (sig.variadic) return "it is variadic";
  for (const syntax::FnArg& arg : sig.inputs) {
    if (arg.receiver) return "it takes `self`";
    if (param_has_attrs(*arg.typed)) return "a parameter has attributes";
  }
  if (sig.output && syntax::has_impl_trait(syntax::to_stream(*sig.output)))
    return "each copy returns its own `impl Trait` type";
  return nullptr;
}

// Why `name` gets no dispatcher, or nothing (empty) when it gets one.
std::string obstacle(const Context& cx, std::string_view name) {
  for (const CopyFns& c : cx.copies)
    if (!version(cx, c, name)) return concat({"`", c.copy->name.text(), "` has no `", name, "`"});
  const ItemFn& fn = *version(cx, cx.copies.front(), name);
  if (const char* why = unfit(fn)) return why;
  const std::string shape = signature_shape(fn);
  for (size_t i = 1; i < cx.copies.size(); ++i) {
    if (signature_shape(*version(cx, cx.copies[i], name)) != shape)
      return concat({"its signature in `", cx.copies[i].copy->name.text(),
                     "` differs from the one in `", cx.copies.front().copy->name.text(), "`"});
  }
  const TokenStream types = signature_types(fn.sig);
  if (const Ident* id = first_named(types, cx.own_names, generic_names(fn.sig.generics)))
    return concat({"its signature names `", id->unraw(), "`, which each copy defines for itself"});
  return {};
}

// Whether the module already uses a name that the tables take: in the
// copies (`TABLE`) or in the dispatching module (`Table`, `table`,
// `tables`, beside the dispatchers). Such a module compiled before tables
// existed, so it keeps compiling and gets no tables.
bool table_names_taken(const ItemMod& module, const DispatchPlan& plan) {
  for (const ItemFn* fn : plan.functions) {
    const std::string_view name = fn->sig.ident->unraw();
    if (name == kTableFn || name == kTablesFn || name == kTable) return true;
  }
  for (const Item& item : module.items) {
    const Ident* id = nullptr;
    if (item.fn) {
      id = item.fn->sig.ident;
    } else if (item.other) {
      id = item.other->ident;
    }
    if (id && id->unraw() == kTableStatic) return true;
  }
  return false;
}

}  // namespace
}  // namespace tfwrap::dispatch_rules

namespace tfwrap {

DispatchPlan plan_dispatch(const Dispatch& options, const syntax::ItemMod& module,
                           const std::vector<DispatchCopy>& copies) {
  using namespace dispatch_rules;
  DispatchPlan plan;
  plan.options = &options;
  plan.module = &module;
  if (!module.brace) {
    plan.error = Error("`dispatch` needs the module's items, written in braces", options.span);
    return plan;
  }
  Context cx{module, {}, per_copy_names(module), {}};
  for (const DispatchCopy& copy : copies) {
    CopyFns& c = cx.copies.emplace_back(CopyFns{&copy, {}});
    if (!kept_functions(module, c)) cx.copies.pop_back();
  }
  // Every copy is an error already; a dispatcher would only add more.
  if (cx.copies.empty()) return plan;
  for (const CopyFns& c : cx.copies) plan.copies.push_back(*c.copy);
  for (size_t i = 0; i < module.items.size(); ++i)
    if (const ItemFn* fn = module.items[i].fn) cx.fns.add(fn->sig.ident->unraw(), i);
  cx.fns.sort();

  auto add = [&](std::string_view name) {
    plan.functions.push_back(version(cx, cx.copies.front(), name));
  };
  if (options.names.empty()) {
    for (size_t i = 0; i < module.items.size(); ++i) {
      const ItemFn* fn = module.items[i].fn;
      if (!fn) continue;
      const std::string_view name = fn->sig.ident->unraw();
      // Each name once, at its first function.
      if (cx.fns.find(name).begin()->item == i && obstacle(cx, name).empty()) add(name);
    }
  } else {
    for (const Ident& id : options.names) {
      const std::string_view name = id.unraw();
      const bool defined = cx.fns.contains(name);
      const std::string why =
          defined ? obstacle(cx, name)
                  : concat({"no function of that name in `", module.ident->unraw(), "`"});
      if (!why.empty()) {
        plan.error = Error(concat({"cannot dispatch `", name, "`: ", why}), id.span());
        return plan;
      }
      add(name);
    }
  }
  plan.tables = !table_names_taken(module, plan);
  return plan;
}

}  // namespace tfwrap

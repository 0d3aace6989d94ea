// The dispatching module of `unsafe_target_feature_specialize(…, dispatch)`:
// for each public free function that every copy has, a function with the
// same signature that calls the copy chosen for the running CPU. A copy is
// called only when each of its features is enabled at compile time or
// detected at run time, and only where its `conditional` cfg holds; the last
// copy listed that can run wins, and when none can the call panics. The same
// choice is offered as a table of function pointers: each copy's `TABLE`,
// `table()` for the chosen one, `tables()` for every one that can run.
#include "src/cpu_dispatch.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "src/container.h"
#include "src/dispatch.h"
#include "src/function.h"
#include "src/helper_trait.h"
#include "src/lib.h"
#include "syntax/error.h"
#include "syntax/print.h"
#include "syntax/quote.h"

// A named namespace: the core is compiled as unity files, where helpers in
// another source's anonymous namespace would clash with these.
namespace tfwrap::cpu_dispatch {
namespace {

using syntax::Attribute;
using syntax::Error;
using syntax::Ident;
using syntax::Item;
using syntax::ItemFn;
using syntax::ItemMod;
using syntax::Literal;
using syntax::Quote;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// The local macro that tells whether the CPU has every feature given.
constexpr const char* kDetected = "__tfwrap_detected";

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// ---- what the module defines ---------------------------------------------

// The visibility tokens at the start of an item's tokens, skipped.
size_t skip_visibility(const syntax::Tokens& ts) {
  if (ts.empty()) return 0;
  if (ts[0].is_ident("pub")) {
    const syntax::Group* g = ts.size() > 1 ? ts[1].group() : nullptr;
    return g && g->delimiter == syntax::Delimiter::Parenthesis ? 2 : 1;
  }
  // A `$vis` fragment arrives as an invisible group.
  const syntax::Group* g = ts[0].group();
  return g && g->delimiter == syntax::Delimiter::None ? 1 : 0;
}

// The name that a struct, enum, union, type alias, trait, const or static
// defines, read after its visibility and keywords.
const Ident* defined_ident(const syntax::ItemOther& item) {
  using syntax::ItemKind;
  switch (item.kind) {
    case ItemKind::Struct:
    case ItemKind::Enum:
    case ItemKind::Union:
    case ItemKind::Type:
    case ItemKind::Trait:
    case ItemKind::TraitAlias:
    case ItemKind::Const:
    case ItemKind::Static: break;
    default: return nullptr;
  }
  static constexpr std::string_view kKeywords[] = {"unsafe", "auto",  "struct", "enum",   "union",
                                                   "type",   "trait", "const",  "static", "mut"};
  const syntax::Tokens& ts = item.rest;
  size_t i = skip_visibility(ts);
  while (i < ts.size() && ts[i].ident() &&
         std::find(std::begin(kKeywords), std::end(kKeywords), ts[i].ident()->text) !=
             std::end(kKeywords))
    ++i;
  if (i >= ts.size() || !ts[i].ident() || ts[i].ident()->text == "_") return nullptr;
  return ts[i].ident();
}

// Names that each copy defines for itself: a signature that uses one means a
// different type in every copy, which no single dispatcher can have.
std::set<std::string> per_copy_names(const ItemMod& module) {
  std::set<std::string> names;
  for (const Item& item : module.items) {
    if (item.mod) {
      names.insert(std::string(item.mod->ident->unraw()));
    } else if (item.other) {
      if (const Ident* name = defined_ident(*item.other)) names.insert(std::string(name->unraw()));
    }
  }
  return names;
}

// The first identifier of `ts` (any depth, in source order) that is in
// `names` but not in `except`.
const Ident* first_named(const TokenStream& ts, const std::set<std::string>& names,
                         const std::set<std::string>& except) {
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&ts, 0}};
  while (!stack.empty()) {
    auto& [stream, i] = stack.back();
    if (i == stream->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = (*stream)[i++];
    if (const syntax::Group* g = t.group()) {
      stack.push_back({&g->stream, 0});
    } else if (const Ident* id = t.ident()) {
      std::string text(id->unraw());
      if (names.count(text) && !except.count(text)) return id;
    }
  }
  return nullptr;
}

// A `use` the dispatcher repeats, so that the names in the signatures mean
// what they mean in the copies: unmarked, and not reaching into the module
// itself (`self::…`, or a path through one of its own items).
bool repeats_use(const Item& item, const std::set<std::string>& own) {
  const syntax::ItemOther* use = item.other;
  if (!use || use->kind != syntax::ItemKind::Use) return false;
  for (const Attribute& a : use->attrs)
    if (is_selection_mark(a)) return false;
  const syntax::Tokens& ts = use->rest;
  size_t i = skip_visibility(ts) + 1;  // `use`
  if (i + 1 < ts.size() && ts[i].is_punct(':') && ts[i + 1].is_punct(':')) i += 2;
  if (i >= ts.size() || !ts[i].ident()) return true;
  const Ident& first = *ts[i].ident();
  return first.text != "self" && !own.count(std::string(first.unraw()));
}

// ---- which functions can be dispatched -----------------------------------

// The functions one copy keeps: name, then the index of its first version.
struct CopyFns {
  const DispatchCopy* copy;
  std::map<std::string, size_t, std::less<>> fns;
};

// What every copy keeps, by the same selection that the copies go through;
// nothing when that selection fails (the copy then is an error of its own).
std::optional<CopyFns> kept_functions(const ItemMod& module, const DispatchCopy& copy) {
  CopyFns out{&copy, {}};
  for (size_t i = 0; i < module.items.size(); ++i) {
    const Item& item = module.items[i];
    if (is_verbatim(item)) return std::nullopt;
    auto kept = kept_by_features(item.attrs(), copy.features);
    if (!kept.ok()) return std::nullopt;
    if (!kept.value()) continue;
    if (item.fn) out.fns.emplace(std::string(item.fn->sig.ident->unraw()), i);
  }
  return out;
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
  const syntax::Pat& pat = p.pat;
  return !(pat.ident ? pat.ident->attrs : pat.wild ? pat.wild->attrs : pat.other->attrs).empty();
}

std::set<std::string> generic_names(const syntax::Generics& g) {
  std::set<std::string> out;
  for (const syntax::GenericParam& p : g.params) {
    if (!p.lifetime) out.insert(std::string(p.name().unraw()));
  }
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
  std::set<std::string> own_names;
};

const ItemFn& version(const Context& cx, const CopyFns& copy, std::string_view name) {
  return *cx.module.items[copy.fns.find(name)->second].fn;
}

// Why `name` gets no dispatcher, or nothing when it gets one.
std::optional<std::string> obstacle(const Context& cx, std::string_view name) {
  for (const CopyFns& c : cx.copies)
    if (!c.fns.count(name)) return quoted(c.copy->name.text) + " has no " + quoted(name);
  const ItemFn& fn = version(cx, cx.copies.front(), name);
  const syntax::Signature& sig = fn.sig;
  if (fn.vis.kind == syntax::VisKind::Inherited) return std::string("it is not public");
  for (const Attribute& a : fn.attrs)
    if (is_path_eq(a.path, "test")) return std::string("it is a test");
  if (sig.constness) return std::string("it is a `const fn`");
  if (sig.asyncness) return std::string("it is an `async fn`");
  if (sig.abi) return std::string("it has an `extern` ABI");
  if (sig.variadic) return std::string("it is variadic");
  for (const syntax::FnArg& arg : sig.inputs) {
    if (arg.receiver) return std::string("it takes `self`");
    if (param_has_attrs(*arg.typed)) return std::string("a parameter has attributes");
  }
  if (sig.output && has_impl_trait(syntax::to_stream(*sig.output)))
    return std::string("each copy returns its own `impl Trait` type");
  const std::string shape = signature_shape(fn);
  for (size_t i = 1; i < cx.copies.size(); ++i) {
    if (signature_shape(version(cx, cx.copies[i], name)) != shape)
      return "its signature in " + quoted(cx.copies[i].copy->name.text) +
             " differs from the one in " + quoted(cx.copies.front().copy->name.text);
  }
  const TokenStream types = signature_types(sig);
  if (const Ident* id = first_named(types, cx.own_names, generic_names(sig.generics)))
    return "its signature names " + quoted(id->unraw()) + ", which each copy defines for itself";
  return std::nullopt;
}

// ---- output --------------------------------------------------------------

// Paths into `core` and `std` resolve as in the macro's own edition: a crate
// of edition 2015 has no `::core` of its own.
Span std_path_span(Span at = Span::call_site()) { return Span::mixed_site(at); }

void emit_std_path(Quote& q, std::initializer_list<const char*> segments, Span at) {
  Quote p(q.out(), std_path_span(at));
  for (const char* s : segments) p.op("::").ident(s);
}

template <class F>
void emit_cfg(Quote& q, F&& predicate) {
  q.punct('#').bracket([&](Quote& b) { b.ident("cfg").paren(predicate); });
}

void emit_arch_is(Quote& q, const char* arch) {
  q.ident("target_arch").punct('=').literal(Literal::string(arch, Span::call_site()));
}

void emit_x86(Quote& q) {
  q.ident("any").paren([](Quote& a) {
    emit_arch_is(a, "x86");
    a.punct(',');
    emit_arch_is(a, "x86_64");
  });
}

enum class Detection { X86, Aarch64, CompileTime };

// `macro_rules! __tfwrap_detected`: true when each feature given is enabled
// at compile time or, with run-time detection, found on this CPU. The
// `cfg!` comes first so that a build with the features folds to `true`.
// The path into `std` is located at `at`, the `dispatch` keyword: in a
// `#![no_std]` crate rustc's "cannot find `std`" points there.
void emit_detected_macro(Quote& q, Detection how, bool gated, Span at) {
  if (gated) {
    emit_cfg(q, [&](Quote& c) {
      switch (how) {
        case Detection::X86: emit_x86(c); break;
        case Detection::Aarch64: emit_arch_is(c, "aarch64"); break;
        case Detection::CompileTime:
          c.ident("not").paren([](Quote& n) {
            n.ident("any").paren([](Quote& a) {
              emit_arch_is(a, "x86");
              a.punct(',');
              emit_arch_is(a, "x86_64");
              a.punct(',');
              emit_arch_is(a, "aarch64");
            });
          });
          break;
      }
    });
  }
  auto feature = [](Quote& f) { f.punct('$').ident("feature"); };
  // On the oldest compilers supported, a path in this macro's expansion
  // resolves by the edition of its definition, which is the user's: an
  // edition 2015 crate has no `::core` there. The built-in `cfg!` needs no
  // path; `::std` is at the root of every crate that has std.
  auto enabled = [&](Quote& e) {
    e.ident("cfg").punct('!').paren([&](Quote& c) {
      c.ident("target_feature").punct('=');
      feature(c);
    });
  };
  q.ident("macro_rules").punct('!').ident(kDetected).brace([&](Quote& m) {
    m.paren([](Quote& p) {
      p.punct('$')
          .paren([](Quote& r) { r.punct('$').ident("feature").punct(':').ident("tt"); })
          .punct(',')
          .punct('*');
    });
    m.op("=>").brace([&](Quote& body) {
      body.ident("true")
          .punct('$')
          .paren([&](Quote& r) {
            r.op("&&");
            if (how == Detection::CompileTime) {
              enabled(r);
              return;
            }
            r.paren([&](Quote& e) {
              enabled(e);
              e.op("||");
              emit_std_path(e,
                            {"std", "arch",
                             how == Detection::X86 ? "is_x86_feature_detected"
                                                   : "is_aarch64_feature_detected"},
                            at);
              e.punct('!').paren(feature);
            });
          })
          .punct('*');
    });
    m.punct(';');
  });
}

// The features of a copy, as the detection macro and the panic name them.
std::vector<std::string> requirements(const DispatchCopy& copy) {
  std::vector<std::string> out;
  for (const std::string& f : copy.features)
    if (!f.empty()) out.push_back(f);
  return out;
}

std::string panic_message(const ItemMod& module, const Ident& fn_name,
                          const std::vector<DispatchCopy>& copies, bool compile_time) {
  std::string sets;
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    if (!sets.empty()) sets += ", ";
    std::string set;
    for (const std::string& f : requirements(*it)) set += (set.empty() ? "" : "+") + f;
    sets += set;
  }
  return std::string(module.ident->unraw()) + "::" + std::string(fn_name.unraw()) +
         (compile_time ? ": this build enables the target features of no copy ("
                       : ": this CPU has the target features of no copy (") +
         sets + ")";
}

bool kept_on_dispatcher(const Attribute& a) {
  if (a.style != syntax::AttrStyle::Outer) return false;
  for (const char* path :
       {"doc", "cfg", "allow", "warn", "deny", "forbid", "deprecated", "must_use"})
    if (is_path_eq(a.path, path)) return true;
  return false;
}

// `name: Type` for each parameter; a pattern other than a name gets the
// name `__arg_N__`, as in the copies' wrappers.
struct Params {
  std::vector<TokenStream> decl;
  std::vector<Ident> call;
};

Params plain_params(const syntax::Signature& sig) {
  Params out;
  for (size_t i = 0; i < sig.inputs.size(); ++i) {
    const syntax::PatType& p = *sig.inputs[i].typed;
    Ident name =
        p.pat.ident ? *p.pat.ident->ident : wildcard_param_name(i, syntax::node_span(p.pat));
    out.decl.push_back(plain_param(p, name));
    out.call.push_back(std::move(name));
  }
  return out;
}

// Whether the function has parameters of its own (type, const, lifetime,
// or an `impl Trait` argument): a function pointer cannot stand for it, nor
// one static for all its instances.
bool is_generic(const syntax::Signature& sig) {
  if (!sig.generics.params.empty() || sig.generics.where_clause) return true;
  for (const syntax::FnArg& arg : sig.inputs)
    if (has_impl_trait(arg.typed->ty.tokens.to_stream())) return true;
  return false;
}

void emit_allow(Quote& q, const char* lint) {
  q.punct('#').bracket([&](Quote& b) { b.ident("allow").paren([&](Quote& p) { p.ident(lint); }); });
}

// `::core::cfg!(all(target_feature = "a", target_feature = "b"))`
void emit_enabled(Quote& q, const DispatchCopy& copy) {
  emit_std_path(q, {"core", "cfg"}, Span::call_site());
  q.punct('!').paren([&](Quote& c) {
    c.ident("all").paren([&](Quote& a) {
      a.separated(requirements(copy), [&](Quote& e, const std::string& feature) {
        e.ident("target_feature").punct('=').literal(Literal::string(feature, copy.lit_span));
      });
    });
  });
}

// For each copy, from the last listed to the first: `if <its features> {
// <then> }`, inside `#[cfg(condition)] { … }` for a conditional copy.
template <class Then>
void emit_branches(Quote& q, const std::vector<DispatchCopy>& copies, Then&& then) {
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    const DispatchCopy& copy = *it;
    auto branch = [&](Quote& b) {
      b.ident("if").ident(kDetected).punct('!').paren([&](Quote& f) {
        f.separated(requirements(copy), [&](Quote& e, const std::string& feature) {
          e.literal(Literal::string(feature, copy.lit_span));
        });
      });
      b.brace([&](Quote& t) { then(t, copy); });
    };
    if (copy.condition) {
      emit_cfg(q, [&](Quote& c) { c.append(*copy.condition); });
      q.brace(branch);
    } else {
      branch(q);
    }
  }
}

// Where the build enables the features of a copy that no copy listed after
// it can beat (those are absent by their cfg), the choice is made at compile
// time: `#[cfg(all(not(later), this))] { if cfg!(…) { <then> } }`, up to
// the first copy without a condition.
template <class Then>
void emit_compile_time_choice(Quote& q, const std::vector<DispatchCopy>& copies, Then&& then) {
  std::vector<const TokenStream*> absent_later;
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    const DispatchCopy& copy = *it;
    auto branch = [&](Quote& b) {
      b.ident("if");
      emit_enabled(b, copy);
      b.brace([&](Quote& t) { then(t, copy); });
    };
    if (absent_later.empty() && !copy.condition) {
      branch(q);
      return;
    }
    std::vector<TokenStream> predicates;
    for (const TokenStream* later : absent_later) {
      Quote(predicates.emplace_back()).ident("not").paren([&](Quote& n) { n.append(*later); });
    }
    if (copy.condition) predicates.push_back(*copy.condition);
    emit_cfg(q, [&](Quote& c) {
      c.ident("all").paren([&](Quote& a) {
        a.separated(predicates, [](Quote& e, const TokenStream& p) { e.append(p); });
      });
    });
    q.brace(branch);
    if (!copy.condition) return;
    absent_later.push_back(copy.condition);
  }
}

void emit_panic(Quote& q, const ItemMod& module, const Ident& fn_name,
                const std::vector<DispatchCopy>& copies, bool compile_time) {
  emit_std_path(q, {"core", "panic"}, fn_name.span);
  Quote(q.out(), std_path_span(fn_name.span)).punct('!').paren([&](Quote& p) {
    p.literal(Literal::string("{}", Span::call_site()))
        .punct(',')
        .literal(Literal::string(panic_message(module, fn_name, copies, compile_time),
                                 Span::call_site()));
  });
}

// `fn(A, B) -> R`, or `unsafe fn(…)`: what a non-generic function coerces to.
void emit_fn_type(Quote& q, const syntax::Signature& sig) {
  if (sig.unsafety) q.ident("unsafe");
  q.ident("fn").paren([&](Quote& p) {
    p.separated(sig.inputs, [](Quote& e, const syntax::FnArg& arg) { e.node(arg.typed->ty); });
  });
  if (sig.output) q.node(*sig.output);
}

// New content in a group with the delimiter and spans of `like`, the first
// copy's own: the dispatcher's `fn`, parameters and body carry the user's
// spans as the copies do, so that rustdoc's source link and rustc's messages
// point at the function rather than at the attribute.
template <class F>
void in_group(Quote& q, const syntax::Group& like, F&& fill) {
  TokenStream inner;
  Quote b(inner);
  fill(b);
  q.append(syntax::Group(like.delimiter, std::move(inner), like.span, like.span_open(),
                         like.span_close()));
}

// `at` is the `dispatch` keyword, which the `unsafe` block of the chosen
// pointer carries (see emit_unsafe_block).
void emit_dispatcher(Quote& q, const ItemMod& module, const ItemFn& fn,
                     const std::vector<DispatchCopy>& copies, bool compile_time, Span at) {
  const syntax::Signature& sig = fn.sig;
  const Params params = plain_params(sig);
  TokenStream generics, turbofish, output, where;
  syntax::header_generics(sig.generics, generics);
  syntax::turbofish_without_lifetimes(sig.generics, turbofish);
  if (sig.output) syntax::to_tokens(*sig.output, output);
  syntax::where_clause(sig.generics, where);

  auto call_args = [&](Quote& c) {
    c.paren(
        [&](Quote& a) { a.separated(params.call, [](Quote& e, const Ident& i) { e.append(i); }); });
  };
  auto copy_fn = [&](Quote& c, const DispatchCopy& copy) {
    c.ident("super").op("::").append(copy.name).op("::").append(*sig.ident).append(turbofish);
  };
  // `return super::copy::f(args);`
  auto return_call = [&](Quote& t, const DispatchCopy& copy) {
    t.ident("return");
    auto call = [&](Quote& c) {
      copy_fn(c, copy);
      call_args(c);
    };
    if (sig.unsafety)
      t.ident("unsafe").brace(call);
    else
      call(t);
    t.punct(';');
  };

  for (const Attribute& a : fn.attrs)
    if (kept_on_dispatcher(a)) q.node(a);
  q.punct('#').bracket([](Quote& b) { b.ident("inline"); });
  // The dispatcher carries the user's spans, so rustc lints it as the
  // user's code: a crate that calls only the copies or the tables must not
  // hear that a dispatcher it never wrote is unused.
  emit_allow(q, "dead_code");
  // An `unsafe` block in an `unsafe fn` is needed under
  // `unsafe_op_in_unsafe_fn` and unused without it.
  if (sig.unsafety) emit_allow(q, "unused_unsafe");
  q.node(fn.vis);
  if (sig.unsafety) q.append(*sig.unsafety);
  q.append(*sig.fn_token).append(*sig.ident).append(generics);
  in_group(q, *sig.paren, [&](Quote& p) {
    p.separated(params.decl, [](Quote& e, const TokenStream& ts) { e.append(ts); });
  });
  q.append(output).append(where);

  if (compile_time || is_generic(sig)) {
    // The detection macro tests std's cached feature bits on each call.
    in_group(q, *fn.block.brace, [&](Quote& body) {
      emit_branches(body, copies, return_call);
      emit_panic(body, module, *sig.ident, copies, compile_time);
    });
    return;
  }

  // Otherwise the copy is chosen on the first call and kept as a function
  // pointer. Every later call is a load, a test and a tail call; the first
  // goes to a cold function that takes the arguments along, so that the
  // common path saves no registers.
  const Span hygienic = Span::mixed_site(Span::call_site());
  auto chosen = [&](Quote& c) { Quote(c.out(), hygienic).ident("chosen"); };
  auto fn_type = [&](Quote& t) { emit_fn_type(t, sig); };
  auto ordering = [&](Quote& o) {
    emit_std_path(o, {"core", "sync", "atomic", "Ordering", "Relaxed"}, Span::call_site());
  };
  auto unit = [](Quote&) {};
  // `f(args)`, in an `unsafe` block for an `unsafe fn`.
  auto call = [&](Quote& c, auto&& callee) {
    auto plain = [&](Quote& p) {
      callee(p);
      call_args(p);
    };
    if (sig.unsafety)
      c.ident("unsafe").brace(plain);
    else
      plain(c);
  };
  in_group(q, *fn.block.brace, [&](Quote& body) {
    emit_compile_time_choice(body, copies, return_call);
    body.ident("type").ident("__TfwrapFn").punct('=');
    fn_type(body);
    body.punct(';');

    body.ident("static").ident("__TFWRAP_CHOSEN").punct(':');
    emit_std_path(body, {"core", "sync", "atomic", "AtomicPtr"}, Span::call_site());
    body.punct('<').paren(unit).punct('>').punct('=');
    emit_std_path(body, {"core", "sync", "atomic", "AtomicPtr", "new"}, Span::call_site());
    body.paren([&](Quote& a) {
      emit_std_path(a, {"core", "ptr", "null_mut"}, Span::call_site());
      a.paren(unit);
    });
    body.punct(';');

    body.punct('#').bracket([](Quote& b) { b.ident("cold"); });
    // With every copy absent by its cfg, the choice is a panic and the rest
    // cannot be reached.
    emit_allow(body, "unreachable_code");
    body.punct('#').bracket(
        [](Quote& b) { b.ident("inline").paren([](Quote& p) { p.ident("never"); }); });
    if (sig.unsafety) body.append(*sig.unsafety);
    body.ident("fn").ident("__tfwrap_first_call").paren([&](Quote& p) {
      p.separated(params.decl, [](Quote& e, const TokenStream& ts) { e.append(ts); });
    });
    body.append(output);
    body.brace([&](Quote& first) {
      first.ident("let");
      chosen(first);
      first.punct(':').ident("__TfwrapFn").punct('=').ident("loop").brace([&](Quote& pick) {
        emit_branches(pick, copies, [&](Quote& t, const DispatchCopy& copy) {
          t.ident("break");
          copy_fn(t, copy);
          t.punct(';');
        });
        emit_panic(pick, module, *sig.ident, copies, false);
      });
      first.punct(';').ident("__TFWRAP_CHOSEN").punct('.').ident("store").paren([&](Quote& a) {
        chosen(a);
        a.ident("as").punct('*').ident("mut").paren(unit).punct(',');
        ordering(a);
      });
      first.punct(';');
      call(first, chosen);
    });

    body.ident("let");
    chosen(body);
    body.punct('=').ident("__TFWRAP_CHOSEN").punct('.').ident("load").paren(ordering).punct(';');
    body.ident("if");
    chosen(body);
    body.punct('.').ident("is_null").paren(unit).brace([&](Quote& init) {
      init.ident("return");
      call(init, [](Quote& c) { c.ident("__tfwrap_first_call"); });
      init.punct(';');
    });
    // Only `__tfwrap_first_call` stores there, and what it stores is a `__TfwrapFn`.
    body.ident("let");
    chosen(body);
    body.punct(':').ident("__TfwrapFn").punct('=');
    emit_unsafe_block(body, at, [&](Quote& u) {
      emit_std_path(u, {"core", "mem", "transmute"}, Span::call_site());
      u.op("::").punct('<').punct('*').ident("mut").paren(unit).punct(',');
      u.ident("__TfwrapFn").punct('>').paren(chosen);
    });
    body.punct(';');
    call(body, chosen);
  });
}

// ---- tables ---------------------------------------------------------------

// What `dispatch` adds for holding a choice: the struct in the dispatching
// module, its static in each copy, and the two functions that hand it out.
constexpr const char* kTable = "Table";
constexpr const char* kTableStatic = "TABLE";
constexpr const char* kTableFn = "table";
constexpr const char* kTablesFn = "tables";
// The copy's name and features: fields that only the copies set, read
// through methods, so that a dispatched function may be called `name`.
constexpr const char* kNameField = "__tfwrap_name";
constexpr const char* kFeaturesField = "__tfwrap_features";

Literal unsuffixed(size_t n, Span span) { return Literal(std::to_string(n), span); }

// `pub(self)` or `pub(in self…)`: the field would be private to the
// dispatching module, where the copies could not fill it in. (The other
// restrictions mean the same there as in the copies, its siblings.)
bool restricted_to_self(const syntax::Visibility& vis) {
  TokenStream ts;
  syntax::to_tokens(vis, ts);
  const TokenStream* at = &ts;
  // A `$vis` fragment arrives as an invisible group.
  if (at->size() == 1 && (*at)[0].group() && (*at)[0].group()->delimiter == syntax::Delimiter::None)
    at = &(*at)[0].group()->stream;
  const syntax::Group* g = at->size() == 2 ? (*at)[1].group() : nullptr;
  if (!g || g->delimiter != syntax::Delimiter::Parenthesis || g->stream.empty()) return false;
  const TokenStream& in = g->stream;
  return in[0].is_ident("self") ||
         (in.size() > 1 && in[0].is_ident("in") && in[1].is_ident("self"));
}

// A function pointer stands for one non-generic function.
bool in_table(const ItemFn& fn) { return !is_generic(fn.sig) && !restricted_to_self(fn.vis); }

// The function's outer attributes among `paths`, which its field repeats.
void emit_attrs_of(Quote& q, const ItemFn& fn, std::initializer_list<const char*> paths) {
  for (const Attribute& a : fn.attrs) {
    if (a.style != syntax::AttrStyle::Outer) continue;
    for (const char* path : paths)
      if (is_path_eq(a.path, path)) q.node(a);
  }
}

// `super::kernels::Table`
void emit_table_path(Quote& q, const ItemMod& module) {
  q.ident("super").op("::").append(*module.ident).op("::").ident(kTable);
}

// `super::kernels_avx2::TABLE`, borrowed.
void emit_copy_table_ref(Quote& q, const DispatchCopy& copy) {
  q.punct('&').ident("super").op("::").append(copy.name).op("::").ident(kTableStatic);
}

void emit_static_str(Quote& q) { q.punct('&').lifetime("static").ident("str"); }

// `&'static [&'static str]`
void emit_features_type(Quote& q) {
  q.punct('&').lifetime("static").bracket([](Quote& b) { emit_static_str(b); });
}

void emit_option(Quote& q, const char* variant = nullptr) {
  if (variant)
    emit_std_path(q, {"core", "option", "Option", variant}, Span::call_site());
  else
    emit_std_path(q, {"core", "option", "Option"}, Span::call_site());
}

// `(&'static str, Option<&'static Table>)`
void emit_listed_type(Quote& q) {
  q.paren([](Quote& t) {
    emit_static_str(t);
    t.punct(',');
    emit_option(t);
    t.punct('<').punct('&').lifetime("static").ident(kTable).punct('>');
  });
}

void emit_inline(Quote& q) {
  q.punct('#').bracket([](Quote& b) { b.ident("inline"); });
}

void emit_doc(Quote& q, const std::string& text) {
  q.punct('#').bracket([&](Quote& b) {
    b.ident("doc").punct('=').literal(Literal::string(text, Span::call_site()));
  });
}

void emit_table_struct(Quote& q, const DispatchPlan& plan) {
  const std::string module(plan.module->ident->unraw());
  emit_doc(q, " The dispatched functions of one copy of `" + module +
                  "`, as function pointers, with the copy's name and target features.");
  emit_doc(q, "");
  emit_doc(q, " Each copy has one as `TABLE`; `" + module +
                  "::table()` gives the one this CPU runs best, `" + module +
                  "::tables()` every one this CPU can run.");
  q.punct('#').bracket([](Quote& b) {
    b.ident("derive").paren([](Quote& d) {
      emit_std_path(d, {"core", "clone", "Clone"}, Span::call_site());
      d.punct(',');
      emit_std_path(d, {"core", "marker", "Copy"}, Span::call_site());
    });
  });
  q.ident("pub").ident("struct").ident(kTable).brace([&](Quote& f) {
    f.ident("pub").paren([](Quote& v) { v.ident("super"); }).ident(kNameField).punct(':');
    emit_static_str(f);
    f.punct(',');
    f.ident("pub").paren([](Quote& v) { v.ident("super"); }).ident(kFeaturesField).punct(':');
    emit_features_type(f);
    f.punct(',');
    for (const ItemFn* fn : plan.functions) {
      if (!in_table(*fn)) continue;
      // Docs for `missing_docs`; the function's visibility, so that the
      // field shows no more than the function does.
      emit_attrs_of(f, *fn, {"doc", "cfg"});
      f.node(fn->vis).append(*fn->sig.ident).punct(':');
      emit_fn_type(f, fn->sig);
      f.punct(',');
    }
  });

  // `impl Table { pub fn name(&self) -> &'static str { self.__tfwrap_name } … }`
  auto accessor = [&](Quote& i, const char* name, const char* field, auto&& type) {
    emit_inline(i);
    i.ident("pub").ident("fn").ident(name).paren([](Quote& p) { p.punct('&').ident("self"); });
    i.op("->");
    type(i);
    i.brace([&](Quote& b) { b.ident("self").punct('.').ident(field); });
  };
  q.ident("impl").ident(kTable).brace([&](Quote& i) {
    emit_doc(i, " The copy's module: `" + module + "_…`.");
    accessor(i, "name", kNameField, emit_static_str);
    emit_doc(i, " The target features the copy is compiled with.");
    accessor(i, "features", kFeaturesField, emit_features_type);
  });
  // Debug by name and features: a function pointer with a reference among
  // its parameters has no `Debug` on the oldest compilers supported.
  q.ident("impl");
  emit_std_path(q, {"core", "fmt", "Debug"}, Span::call_site());
  q.ident("for").ident(kTable).brace([&](Quote& i) {
    i.ident("fn").ident("fmt").paren([&](Quote& p) {
      p.punct('&').ident("self").punct(',').ident("f").punct(':').punct('&').ident("mut");
      emit_std_path(p, {"core", "fmt", "Formatter"}, Span::call_site());
      p.punct('<').lifetime("_").punct('>');
    });
    i.op("->");
    emit_std_path(i, {"core", "fmt", "Result"}, Span::call_site());
    i.brace([&](Quote& b) {
      b.ident("f").punct('.').ident("debug_struct").paren([](Quote& a) {
        a.literal(Literal::string(kTable, Span::call_site()));
      });
      for (const char* field : {"name", "features"}) {
        b.punct('.').ident("field").paren([&](Quote& a) {
          a.literal(Literal::string(field, Span::call_site())).punct(',').punct('&');
          a.ident("self").punct('.').ident(field == std::string_view("name") ? kNameField
                                                                             : kFeaturesField);
        });
      }
      b.punct('.').ident("finish_non_exhaustive").paren([](Quote&) {});
    });
  });
}

// `pub fn table() -> &'static Table`: the dispatchers' choice, made once.
void emit_table_fn(Quote& q, const DispatchPlan& plan) {
  const ItemMod& module = *plan.module;
  const bool compile_time = plan.options->compile_time;
  const Ident name(kTableFn, Span::call_site());
  auto table_ref = [&](Quote& t) { t.punct('&').lifetime("static").ident(kTable); };
  auto return_table = [&](Quote& t, const DispatchCopy& copy) {
    t.ident("return");
    emit_copy_table_ref(t, copy);
    t.punct(';');
  };
  emit_doc(q, " The table of the copy that this CPU runs best: the one the dispatchers call.");
  emit_inline(q);
  q.ident("pub").ident("fn").ident(kTableFn).paren([](Quote&) {}).op("->");
  table_ref(q);
  if (compile_time) {
    q.brace([&](Quote& body) {
      emit_branches(body, plan.copies, return_table);
      emit_panic(body, module, name, plan.copies, true);
    });
    return;
  }
  auto ordering = [&](Quote& o) {
    emit_std_path(o, {"core", "sync", "atomic", "Ordering", "Relaxed"}, Span::call_site());
  };
  const Span hygienic = Span::mixed_site(Span::call_site());
  auto chosen = [&](Quote& c) { Quote(c.out(), hygienic).ident("chosen"); };
  q.brace([&](Quote& body) {
    emit_compile_time_choice(body, plan.copies, return_table);
    body.ident("static").ident("__TFWRAP_CHOSEN").punct(':');
    emit_std_path(body, {"core", "sync", "atomic", "AtomicPtr"}, Span::call_site());
    body.punct('<').ident(kTable).punct('>').punct('=');
    emit_std_path(body, {"core", "sync", "atomic", "AtomicPtr", "new"}, Span::call_site());
    body.paren([&](Quote& a) {
      emit_std_path(a, {"core", "ptr", "null_mut"}, Span::call_site());
      a.paren([](Quote&) {});
    });
    body.punct(';');

    body.punct('#').bracket([](Quote& b) { b.ident("cold"); });
    emit_allow(body, "unreachable_code");
    body.punct('#').bracket(
        [](Quote& b) { b.ident("inline").paren([](Quote& p) { p.ident("never"); }); });
    body.ident("fn").ident("__tfwrap_first_call").paren([](Quote&) {}).op("->");
    table_ref(body);
    body.brace([&](Quote& first) {
      first.ident("let");
      chosen(first);
      first.punct(':');
      table_ref(first);
      first.punct('=').ident("loop").brace([&](Quote& pick) {
        emit_branches(pick, plan.copies, [&](Quote& t, const DispatchCopy& copy) {
          t.ident("break");
          emit_copy_table_ref(t, copy);
          t.punct(';');
        });
        emit_panic(pick, module, name, plan.copies, false);
      });
      first.punct(';').ident("__TFWRAP_CHOSEN").punct('.').ident("store").paren([&](Quote& a) {
        chosen(a);
        a.ident("as").punct('*').ident("const").ident(kTable);
        a.ident("as").punct('*').ident("mut").ident(kTable).punct(',');
        ordering(a);
      });
      first.punct(';');
      chosen(first);
    });

    body.ident("let");
    chosen(body);
    body.punct('=').ident("__TFWRAP_CHOSEN").punct('.').ident("load").paren(ordering).punct(';');
    body.ident("if");
    chosen(body);
    body.punct('.').ident("is_null").paren([](Quote&) {}).brace([&](Quote& init) {
      init.ident("return").ident("__tfwrap_first_call").paren([](Quote&) {}).punct(';');
    });
    // Only `__tfwrap_first_call` stores there: a pointer to a copy's static.
    body.ident("unsafe").brace([&](Quote& u) {
      u.punct('&').punct('*');
      chosen(u);
    });
  });
}

// `pub fn tables() -> [(&'static str, Option<&'static Table>); N]`: every
// copy by name, with its table only where this CPU can run it.
void emit_tables_fn(Quote& q, const DispatchPlan& plan) {
  const std::vector<DispatchCopy>& copies = plan.copies;
  auto array_type = [&](Quote& t) {
    t.bracket([&](Quote& a) {
      emit_listed_type(a);
      a.punct(';').literal(unsuffixed(copies.size(), Span::call_site()));
    });
  };
  const Span hygienic = Span::mixed_site(Span::call_site());
  auto all = [&](Quote& c) { Quote(c.out(), hygienic).ident("all"); };
  emit_doc(q,
           " Every copy's name, in the order listed, with its table where this CPU can "
           "run it and `None` where it cannot (or where the copy's condition leaves it "
           "out of this build).");
  q.ident("pub").ident("fn").ident(kTablesFn).paren([](Quote&) {}).op("->");
  array_type(q);
  q.brace([&](Quote& body) {
    // With every copy absent by its condition, nothing is filled in.
    emit_allow(body, "unused_mut");
    body.ident("let").ident("mut");
    all(body);
    body.punct(':');
    array_type(body);
    body.punct('=').bracket([&](Quote& a) {
      a.separated(copies, [](Quote& e, const DispatchCopy& copy) {
        e.paren([&](Quote& t) {
          t.literal(Literal::string(copy.name.unraw(), Span::call_site())).punct(',');
          emit_option(t, "None");
        });
      });
    });
    body.punct(';');
    emit_branches(body, copies, [&](Quote& t, const DispatchCopy& copy) {
      all(t);
      t.bracket([&](Quote& i) {
        i.literal(unsuffixed(static_cast<size_t>(&copy - copies.data()), Span::call_site()));
      });
      t.punct('.').literal(unsuffixed(1, Span::call_site())).punct('=');
      emit_option(t, "Some");
      t.paren([&](Quote& s) { emit_copy_table_ref(s, copy); });
      t.punct(';');
    });
    all(body);
  });
}

void emit_tables(Quote& q, const DispatchPlan& plan) {
  emit_table_struct(q, plan);
  emit_table_fn(q, plan);
  emit_tables_fn(q, plan);
}

// `pub static TABLE: super::kernels::Table = super::kernels::Table { … };`
void emit_copy_table(Quote& q, const DispatchPlan& plan, const DispatchCopy& copy) {
  emit_doc(q, " This copy's dispatched functions.");
  // The table names each function, whatever its own lint attributes.
  emit_allow(q, "deprecated");
  q.ident("pub").ident("static").ident(kTableStatic).punct(':');
  emit_table_path(q, *plan.module);
  q.punct('=');
  emit_table_path(q, *plan.module);
  q.brace([&](Quote& f) {
    f.ident(kNameField).punct(':').literal(Literal::string(copy.name.unraw(), copy.lit_span));
    f.punct(',').ident(kFeaturesField).punct(':').punct('&').bracket([&](Quote& l) {
      l.separated(requirements(copy), [&](Quote& e, const std::string& feature) {
        e.literal(Literal::string(feature, copy.lit_span));
      });
    });
    f.punct(',');
    for (const ItemFn* fn : plan.functions) {
      if (!in_table(*fn)) continue;
      emit_attrs_of(f, *fn, {"cfg"});
      f.append(*fn->sig.ident).punct(',');
    }
  });
  q.punct(';');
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
      id = defined_ident(*item.other);
    }
    if (id && id->unraw() == kTableStatic) return true;
  }
  return false;
}

}  // namespace
}  // namespace tfwrap::cpu_dispatch

namespace tfwrap {

DispatchPlan plan_dispatch(const Dispatch& options, const syntax::ItemMod& module,
                           const std::vector<DispatchCopy>& copies) {
  using namespace cpu_dispatch;
  DispatchPlan plan;
  plan.options = &options;
  plan.module = &module;
  if (!module.brace) {
    plan.error = Error("`dispatch` needs the module's items, written in braces", options.span);
    return plan;
  }
  Context cx{module, {}, per_copy_names(module)};
  for (const DispatchCopy& copy : copies)
    if (auto fns = kept_functions(module, copy)) cx.copies.push_back(std::move(*fns));
  // Every copy is an error already; a dispatcher would only add more.
  if (cx.copies.empty()) return plan;
  for (const CopyFns& c : cx.copies) plan.copies.push_back(*c.copy);

  auto add = [&](std::string_view name) {
    plan.functions.push_back(&version(cx, cx.copies.front(), name));
  };
  if (options.names.empty()) {
    std::set<std::string> seen;
    for (const Item& item : module.items) {
      if (!item.fn) continue;
      std::string name(item.fn->sig.ident->unraw());
      if (seen.insert(name).second && !obstacle(cx, name)) add(name);
    }
  } else {
    for (const Ident& id : options.names) {
      std::string name(id.unraw());
      const bool defined =
          std::any_of(module.items.begin(), module.items.end(),
                      [&](const Item& i) { return i.fn && i.fn->sig.ident->unraw() == name; });
      std::optional<std::string> why =
          defined ? obstacle(cx, name)
                  : "no function of that name in " + quoted(module.ident->unraw());
      if (why) {
        plan.error = Error("cannot dispatch " + quoted(name) + ": " + *why, id.span);
        return plan;
      }
      add(name);
    }
  }
  plan.tables = !table_names_taken(module, plan);
  return plan;
}

syntax::TokenStream copy_table(const DispatchPlan& plan, const DispatchCopy& copy) {
  if (plan.error || plan.copies.empty() || !plan.tables) return {};
  syntax::TokenStream out;
  syntax::Quote q(out);
  cpu_dispatch::emit_copy_table(q, plan, copy);
  return out;
}

syntax::TokenStream dispatcher_module(const DispatchPlan& plan) {
  using namespace cpu_dispatch;
  if (plan.error) return to_compile_error(*plan.error);
  if (plan.copies.empty()) return {};
  const ItemMod& module = *plan.module;
  const bool compile_time = plan.options->compile_time;
  Context cx{module, {}, per_copy_names(module)};

  TokenStream body;
  Quote q(body);
  for (const Attribute& a : module.inner_attrs) q.node(a);
  bool repeated_use = false;
  for (const Item& item : module.items) {
    if (!repeats_use(item, cx.own_names)) continue;
    q.node(item);
    repeated_use = true;
  }
  // `table()` asks the same question as the dispatchers, so the macro is
  // always used.
  if (compile_time) {
    emit_detected_macro(q, Detection::CompileTime, false, plan.options->span);
  } else {
    for (Detection how : {Detection::X86, Detection::Aarch64, Detection::CompileTime})
      emit_detected_macro(q, how, true, plan.options->span);
  }
  for (const ItemFn* fn : plan.functions)
    emit_dispatcher(q, module, *fn, plan.copies, compile_time, plan.options->span);
  if (plan.tables) emit_tables(q, plan);

  TokenStream out;
  Quote m(out);
  syntax::outer_attrs_to_tokens(module.attrs, out);
  // The signatures need some of the module's imports, the bodies none.
  if (repeated_use)
    m.punct('#').bracket(
        [](Quote& b) { b.ident("allow").paren([](Quote& p) { p.ident("unused_imports"); }); });
  m.node(module.vis);
  if (module.unsafety) m.append(*module.unsafety);
  m.append(*module.mod_token).append(*module.ident);
  out.push_back(syntax::Group(syntax::Delimiter::Brace, std::move(body), module.brace->span,
                              module.brace->span_open(), module.brace->span_close()));
  return out;
}

}  // namespace tfwrap

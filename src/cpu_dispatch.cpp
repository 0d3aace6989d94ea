// The dispatching module of `unsafe_target_feature_specialize(…, dispatch)`:
// for each public free function that every copy has, a function with the
// same signature that calls the copy chosen for the running CPU. A copy is
// called only when each of its features is enabled at compile time or
// detected at run time, and only where its `conditional` cfg holds; the last
// copy listed that can run wins, and when none can the call panics.
#include "src/cpu_dispatch.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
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
std::optional<std::string> defined_name(const syntax::ItemOther& item) {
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
    default: return std::nullopt;
  }
  static constexpr std::string_view kKeywords[] = {"unsafe", "auto",  "struct", "enum",   "union",
                                                   "type",   "trait", "const",  "static", "mut"};
  const syntax::Tokens& ts = item.rest;
  size_t i = skip_visibility(ts);
  while (i < ts.size() && ts[i].ident() &&
         std::find(std::begin(kKeywords), std::end(kKeywords), ts[i].ident()->text) !=
             std::end(kKeywords))
    ++i;
  if (i >= ts.size() || !ts[i].ident() || ts[i].ident()->text == "_") return std::nullopt;
  return std::string(ts[i].ident()->unraw());
}

// Names that each copy defines for itself: a signature that uses one means a
// different type in every copy, which no single dispatcher can have.
std::set<std::string> per_copy_names(const ItemMod& module) {
  std::set<std::string> names;
  for (const Item& item : module.items) {
    if (item.mod) {
      names.insert(std::string(item.mod->ident->unraw()));
    } else if (item.other) {
      if (auto name = defined_name(*item.other)) names.insert(std::move(*name));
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

// New content in a group with the delimiter and spans of `like`, the first
// copy's own: the dispatcher's `fn`, parameters and body carry the user's
// spans as the copies do, so that rustdoc's source link and rustc's messages
// point at the function rather than at the attribute.
template <class F>
void in_group(Quote& q, const syntax::Group& like, F&& fill) {
  TokenStream inner;
  Quote b(inner);
  fill(b);
  q.append(
      syntax::Group(like.delimiter, std::move(inner), like.span, like.span_open, like.span_close));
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
  auto fn_type = [&](Quote& t) {
    if (sig.unsafety) t.ident("unsafe");
    t.ident("fn").paren([&](Quote& p) {
      p.separated(sig.inputs, [](Quote& e, const syntax::FnArg& arg) { e.node(arg.typed->ty); });
    });
    t.append(output);
  };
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

}  // namespace
}  // namespace tfwrap::cpu_dispatch

namespace tfwrap {

syntax::TokenStream dispatcher_module(const Dispatch& options, const syntax::ItemMod& module,
                                      const std::vector<DispatchCopy>& copies) {
  using namespace cpu_dispatch;
  using syntax::Error;
  using syntax::Ident;
  using syntax::Item;
  using syntax::Quote;
  using syntax::TokenStream;
  if (!module.brace)
    return to_compile_error(
        Error("`dispatch` needs the module's items, written in braces", options.span));

  Context cx{module, {}, per_copy_names(module)};
  for (const DispatchCopy& copy : copies)
    if (auto fns = kept_functions(module, copy)) cx.copies.push_back(std::move(*fns));
  // Every copy is an error already; a dispatcher would only add more.
  if (cx.copies.empty()) return {};
  std::vector<DispatchCopy> callees;
  for (const CopyFns& c : cx.copies) callees.push_back(*c.copy);

  std::vector<std::string> chosen;
  if (options.names.empty()) {
    std::set<std::string> seen;
    for (const Item& item : module.items) {
      if (!item.fn) continue;
      std::string name(item.fn->sig.ident->unraw());
      if (seen.insert(name).second && !obstacle(cx, name)) chosen.push_back(std::move(name));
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
      if (why)
        return to_compile_error(Error("cannot dispatch " + quoted(name) + ": " + *why, id.span));
      chosen.push_back(std::move(name));
    }
  }

  TokenStream body;
  Quote q(body);
  for (const Attribute& a : module.inner_attrs) q.node(a);
  bool repeated_use = false;
  for (const Item& item : module.items) {
    if (!repeats_use(item, cx.own_names)) continue;
    q.node(item);
    repeated_use = true;
  }
  if (!chosen.empty()) {
    if (options.compile_time) {
      emit_detected_macro(q, Detection::CompileTime, false, options.span);
    } else {
      for (Detection how : {Detection::X86, Detection::Aarch64, Detection::CompileTime})
        emit_detected_macro(q, how, true, options.span);
    }
  }
  for (const std::string& name : chosen)
    emit_dispatcher(q, module, version(cx, cx.copies.front(), name), callees, options.compile_time,
                    options.span);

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
                              module.brace->span_open, module.brace->span_close));
  return out;
}

}  // namespace tfwrap

// The dispatching module of `unsafe_target_feature_specialize(…, dispatch)`:
// for each public free function that every copy has, a function with the
// same signature that calls the copy chosen for the running CPU. A copy is
// called only when each of its features is enabled at compile time or
// detected at run time, and only where its `conditional` cfg holds; the last
// copy listed that can run wins, and when none can the call panics. The same
// choice is offered as a table of function pointers: each copy's `TABLE`,
// `table()` for the chosen one, `tables()` for every one that can run. Which
// functions get a dispatcher is src/dispatch_rules' to say.
#include "src/dispatch_emit.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "src/refusals.h"
#include "src/wrapper.h"
#include "syntax/ast.h"
#include "syntax/keywords.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/template.h"
#include "syntax/token_walk.h"

// A named namespace: the core is compiled as unity files, where helpers in
// another source's anonymous namespace would clash with these.
namespace tfwrap::dispatch_emit {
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
using syntax::Template;
using syntax::TokenStream;
using syntax::TokenTree;

using dispatch_rules::kTable;
using dispatch_rules::kTableFn;
using dispatch_rules::kTablesFn;
using dispatch_rules::kTableStatic;

// ---- output --------------------------------------------------------------
//
// The fixed Rust is written as templates (syntax/template.h), read once. A
// `#std` hole spans the path after it as `std_path_span()`; every other
// fixed token takes the call site, as the module's own tokens do.

// Paths into `core` and `std` resolve as in the macro's own edition: a crate
// of edition 2015 has no `::core` of its own.
Span std_path_span(Span at = Span::call_site()) { return Span::mixed_site(at); }

enum class Detection { X86, Aarch64, CompileTime };

// `macro_rules! __tfwrap_detected`: true when each feature given is enabled
// at compile time or, with run-time detection, found on this CPU. The
// `cfg!` comes first so that a build with the features folds to `true`.
// The path into `std` is located at `at`, the `dispatch` keyword: in a
// `#![no_std]` crate rustc's "cannot find `std`" points there.
//
// On the oldest compilers supported, a path in this macro's expansion
// resolves by the edition of its definition, which is the user's: an
// edition 2015 crate has no `::core` there. The built-in `cfg!` needs no
// path; `::std` is at the root of every crate that has std.
void emit_detected_macro(Quote& q, Detection how, bool gated, Span at) {
  static const Template kX86(R"rs(#[cfg(any(target_arch = "x86", target_arch = "x86_64"))])rs");
  static const Template kAarch64(R"rs(#[cfg(target_arch = "aarch64")])rs");
  static const Template kOther(R"rs(
    #[cfg(not(any(target_arch = "x86", target_arch = "x86_64", target_arch = "aarch64")))]
  )rs");
  static const Template kDetecting(R"rs(
    macro_rules! __tfwrap_detected {
      ($($feature:tt), *) => {
        true $(&& (cfg!(target_feature = $feature) || #at ::std::arch::#detect!($feature)))*
      };
    }
  )rs");
  static const Template kEnabled(R"rs(
    macro_rules! __tfwrap_detected {
      ($($feature:tt), *) => { true $(&& cfg!(target_feature = $feature))* };
    }
  )rs");
  if (gated) {
    q.code(how == Detection::X86 ? kX86 : how == Detection::Aarch64 ? kAarch64 : kOther);
  }
  if (how == Detection::CompileTime) {
    q.code(kEnabled);
    return;
  }
  const Ident detect(
      how == Detection::X86 ? "is_x86_feature_detected" : "is_aarch64_feature_detected",
      std_path_span(at));
  q.code(kDetecting, {{"at", std_path_span(at)}, {"detect", detect}});
}

// What the panic says: each copy's features, last copy first, as the
// detection macro names them (a list without its empty pieces).
std::string panic_message(const ItemMod& module, const Ident& fn_name,
                          const std::vector<DispatchCopy>& copies, bool compile_time) {
  std::string sets;
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    if (!sets.empty()) sets += ", ";
    bool first = true;
    for (const std::string& f : it->features) {
      if (f.empty()) continue;
      if (!first) sets += '+';
      first = false;
      sets += f;
    }
  }
  return concat({module.ident->unraw(), "::", fn_name.unraw(),
                 compile_time ? ": this build enables the target features of no copy ("
                              : ": this CPU has the target features of no copy (",
                 sets, ")"});
}

bool kept_on_dispatcher(const Attribute& a) {
  if (a.style != syntax::AttrStyle::Outer) return false;
  for (const char* path :
       {"doc", "cfg", "allow", "warn", "deny", "forbid", "deprecated", "must_use"})
    if (is_path_eq(a.path, path)) return true;
  return false;
}

// `name: Type` for each parameter, `,` between, and the parenthesized names
// that a call passes on; a pattern other than a name gets the name
// `__arg_N__`, as in the copies' wrappers.
struct Params {
  TokenStream decl;
  TokenStream args;
};

Params plain_params(const syntax::Signature& sig) {
  Params out;
  TokenStream names;
  Quote decl(out.decl), call(names);
  for (size_t i = 0; i < sig.inputs.size(); ++i) {
    if (i > 0) {
      decl.punct(',');
      call.punct(',');
    }
    const syntax::PatType& p = *sig.inputs[i].typed;
    const Ident name =
        p.pat.ident ? *p.pat.ident->ident : wildcard_param_name(i, syntax::node_span(p.pat));
    decl.append(plain_param(p, name));
    call.append(name);
  }
  out.args.push_group(syntax::Delimiter::Parenthesis, std::move(names), Span::call_site());
  return out;
}

// Whether the function has parameters of its own (type, const, lifetime,
// or an `impl Trait` argument): a function pointer cannot stand for it, nor
// one static for all its instances.
bool is_generic(const syntax::Signature& sig) {
  if (!sig.generics.params.empty() || sig.generics.where_clause) return true;
  for (const syntax::FnArg& arg : sig.inputs)
    if (syntax::has_impl_trait(arg.typed->ty.tokens.to_stream())) return true;
  return false;
}

// The features as string literals at the copy's literal, `,` between, each
// written by `each` (its hole `#feature`) when given.
void emit_feature_list(Quote& q, const DispatchCopy& copy, const Template* each = nullptr) {
  bool first = true;
  for (const std::string& f : copy.features) {
    if (f.empty()) continue;
    if (!first) q.punct(',');
    first = false;
    const Literal feature = Literal::string(f, copy.lit_span);
    if (each)
      q.code(*each, {{"feature", feature}});
    else
      q.literal(feature);
  }
}

// A callable `void(Quote&, Args...)`, by reference, so that each emitter
// that takes one is compiled once.
template <class... Args>
class Callback {
 public:
  template <class F>
  Callback(const F& f)
      : f_(&f), call_([](const void* f, Quote& q, Args... args) {
          (*static_cast<const F*>(f))(q, args...);
        }) {}
  void operator()(Quote& q, Args... args) const { call_(f_, q, args...); }

 private:
  const void* f_;
  void (*call_)(const void*, Quote&, Args...);
};

// What a branch does for its copy.
using Then = Callback<const DispatchCopy&>;

// For each copy, from the last listed to the first: `if <its features> {
// <then> }`, inside `#[cfg(condition)] { … }` for a conditional copy.
void emit_branches(Quote& q, const std::vector<DispatchCopy>& copies, Then then) {
  static const Template kBranch("if __tfwrap_detected!(#features) { #then }");
  static const Template kConditional("#[cfg(#condition)] { #branch }");
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    const DispatchCopy& copy = *it;
    auto features = [&](Quote& f) { emit_feature_list(f, copy); };
    auto fill = [&](Quote& t) { then(t, copy); };
    auto branch = [&](Quote& b) { b.code(kBranch, {{"features", features}, {"then", fill}}); };
    if (copy.condition)
      q.code(kConditional, {{"condition", *copy.condition}, {"branch", branch}});
    else
      branch(q);
  }
}

// Where the build enables the features of a copy that no copy listed after
// it can beat (those are absent by their cfg), the choice is made at compile
// time: `#[cfg(all(not(later), this))] { if cfg!(…) { <then> } }`, up to
// the first copy without a condition.
void emit_compile_time_choice(Quote& q, const std::vector<DispatchCopy>& copies, Then then) {
  // `::core::cfg!(all(target_feature = "a", target_feature = "b"))`
  static const Template kBranch("if #std ::core::cfg!(all(#features)) { #then }");
  static const Template kFeature("target_feature = #feature");
  static const Template kConditional("#[cfg(all(#predicates))] { #branch }");
  static const Template kNot("not(#later)");
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    const DispatchCopy& copy = *it;
    auto features = [&](Quote& a) { emit_feature_list(a, copy, &kFeature); };
    auto fill = [&](Quote& t) { then(t, copy); };
    auto branch = [&](Quote& b) {
      b.code(kBranch, {{"std", std_path_span()}, {"features", features}, {"then", fill}});
    };
    if (it == copies.rbegin() && !copy.condition) {
      branch(q);
      return;
    }
    // The copies listed after this one, absent by their conditions (a copy
    // without one ends the choice), then this one's own condition; the
    // commas are the template's tokens.
    TokenStream predicates;
    Quote listed(predicates, q.span());
    for (auto later = copies.rbegin(); later != it; ++later) {
      if (later != copies.rbegin()) listed.punct(',');
      Quote(predicates).code(kNot, {{"later", *later->condition}});
    }
    if (copy.condition) {
      if (it != copies.rbegin()) listed.punct(',');
      listed.append(*copy.condition);
    }
    q.code(kConditional, {{"predicates", predicates}, {"branch", branch}});
    if (!copy.condition) return;
  }
}

// `::core::panic!("{}", "…")`, the path and its `!(…)` at the function's
// name, the literals at the call site.
void emit_panic(Quote& q, const ItemMod& module, const Ident& fn_name,
                const std::vector<DispatchCopy>& copies, bool compile_time) {
  static const Template kPanic("::core::panic!(#format, #message)");
  Quote(q.out(), std_path_span(fn_name.span()))
      .code(kPanic,
            {{"format", Literal::string("{}", Span::call_site())},
             {"message", Literal::string(panic_message(module, fn_name, copies, compile_time),
                                         Span::call_site())}});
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
syntax::Group group_like(const syntax::Group& like, TokenStream inner) {
  return syntax::Group(like.delimiter(), std::move(inner), like.span(), like.span_open(),
                       like.span_close());
}

// The body of a non-generic dispatcher: the copy is chosen on the first call
// and kept as a function pointer. Every later call is a load, a test and a
// tail call; the first goes to a cold function that takes the arguments
// along, so that the common path saves no registers. With every copy absent
// by its cfg, the choice is a panic and the rest cannot be reached. Only
// `__tfwrap_first_call` stores the pointer, and what it stores is a
// `__TfwrapFn`.
const Template& pointer_dispatch() {
  static const Template kBody(R"rs(
    #compile_time_choice
    type __TfwrapFn = #fn_type;
    static __TFWRAP_CHOSEN: #std ::core::sync::atomic::AtomicPtr<()> =
        #std ::core::sync::atomic::AtomicPtr::new(#std ::core::ptr::null_mut());
    #[cold]
    #[allow(unreachable_code)]
    #[inline(never)]
    #unsafety fn __tfwrap_first_call(#params) #output {
      let #chosen: __TfwrapFn = loop { #pick };
      __TFWRAP_CHOSEN.store(#chosen as *mut (), #std ::core::sync::atomic::Ordering::Relaxed);
      #call_chosen
    }
    let #chosen = __TFWRAP_CHOSEN.load(#std ::core::sync::atomic::Ordering::Relaxed);
    if #chosen.is_null() { return #call_first; }
    let #chosen: __TfwrapFn = #transmuted;
    #call_chosen
  )rs");
  return kBody;
}

// `at` is the `dispatch` keyword, which the `unsafe` block of the chosen
// pointer carries (see emit_unsafe_block).
void emit_dispatcher(Quote& q, const ItemMod& module, const ItemFn& fn,
                     const std::vector<DispatchCopy>& copies, bool compile_time, Span at) {
  // The dispatcher carries the user's spans, so rustc lints it as the
  // user's code: a crate that calls only the copies or the tables must not
  // hear that a dispatcher it never wrote is unused. An `unsafe` block in an
  // `unsafe fn` is needed under `unsafe_op_in_unsafe_fn` and unused without it.
  static const Template kAttrs("#[inline] #[allow(dead_code)]");
  static const Template kUnsafeAttrs("#[inline] #[allow(dead_code)] #[allow(unused_unsafe)]");
  static const Template kCopyFn("super::#copy::#name #turbofish");
  static const Template kReturn("return #call;");
  static const Template kUnsafe("unsafe { #call }");
  static const Template kBreak("break #copy_fn;");
  static const Template kTransmute("#std ::core::mem::transmute:: < *mut (), __TfwrapFn>(#chosen)");
  const syntax::Signature& sig = fn.sig;
  const Params params = plain_params(sig);
  TokenStream generics, turbofish, output, where, unsafety;
  syntax::header_generics(sig.generics, generics);
  syntax::turbofish_without_lifetimes(sig.generics, turbofish);
  if (sig.output) syntax::to_tokens(*sig.output, output);
  syntax::where_clause(sig.generics, where);
  if (sig.unsafety) unsafety.push_back(*sig.unsafety);

  // `f(args)`, in an `unsafe` block for an `unsafe fn`.
  auto call = [&](Quote& c, Callback<> callee) {
    auto plain = [&](Quote& p) {
      callee(p);
      p.append(params.args);
    };
    if (sig.unsafety)
      c.code(kUnsafe, {{"call", plain}});
    else
      plain(c);
  };
  auto copy_fn = [&](Quote& c, const DispatchCopy& copy) {
    c.code(kCopyFn, {{"copy", copy.name}, {"name", *sig.ident}, {"turbofish", turbofish}});
  };
  // `return super::copy::f(args);`
  auto return_call = [&](Quote& t, const DispatchCopy& copy) {
    auto callee = [&](Quote& c) { copy_fn(c, copy); };
    t.code(kReturn, {{"call", [&](Quote& c) { call(c, callee); }}});
  };

  for (const Attribute& a : fn.attrs)
    if (kept_on_dispatcher(a)) q.node(a);
  q.code(sig.unsafety ? kUnsafeAttrs : kAttrs);
  q.node(fn.vis);
  q.append(unsafety).append(*sig.fn_token).append(*sig.ident).append(generics);
  q.append(group_like(*sig.paren, params.decl));
  q.append(output).append(where);

  TokenStream body;
  Quote b(body);
  if (compile_time || is_generic(sig)) {
    // The detection macro tests std's cached feature bits on each call.
    emit_branches(b, copies, return_call);
    emit_panic(b, module, *sig.ident, copies, compile_time);
    q.append(group_like(*fn.block.brace, std::move(body)));
    return;
  }

  const Ident chosen("chosen", Span::mixed_site(Span::call_site()));
  auto chosen_fn = [&](Quote& c) { c.append(chosen); };
  auto pick = [&](Quote& p) {
    emit_branches(p, copies, [&](Quote& t, const DispatchCopy& copy) {
      t.code(kBreak, {{"copy_fn", [&](Quote& c) { copy_fn(c, copy); }}});
    });
    emit_panic(p, module, *sig.ident, copies, false);
  };
  auto first_call = [](Quote& c) { c.ident("__tfwrap_first_call"); };
  auto transmuted = [&](Quote& t) {
    emit_unsafe_block(t, at, [&](Quote& u) {
      u.code(kTransmute, {{"std", std_path_span()}, {"chosen", chosen}});
    });
  };
  b.code(pointer_dispatch(), {{"compile_time_choice",
                               [&](Quote& c) { emit_compile_time_choice(c, copies, return_call); }},
                              {"fn_type", [&](Quote& t) { emit_fn_type(t, sig); }},
                              {"std", std_path_span()},
                              {"unsafety", unsafety},
                              {"params", params.decl},
                              {"output", output},
                              {"chosen", chosen},
                              {"pick", pick},
                              {"call_chosen", [&](Quote& c) { call(c, chosen_fn); }},
                              {"call_first", [&](Quote& c) { call(c, first_call); }},
                              {"transmuted", transmuted}});
  q.append(group_like(*fn.block.brace, std::move(body)));
}

// ---- tables ---------------------------------------------------------------

// What `dispatch` adds for holding a choice: the struct in the dispatching
// module, its static in each copy, and the two functions that hand it out.
// The copy's name and features are fields that only the copies set
// (`__tfwrap_name`, `__tfwrap_features`), read through methods, so that a
// dispatched function may be called `name`.
Literal unsuffixed(size_t n, Span span) {
  char buf[64];
  return Literal(numbered_text(buf, "", n), span);
}

// `pub(self)` or `pub(in self…)`: the field would be private to the
// dispatching module, where the copies could not fill it in. (The other
// restrictions mean the same there as in the copies, its siblings.)
bool restricted_to_self(const syntax::Visibility& vis) {
  TokenStream ts;
  syntax::to_tokens(vis, ts);
  const TokenStream* at = &ts;
  // A `$vis` fragment arrives as an invisible group.
  if (at->size() == 1 && (*at)[0].group() &&
      (*at)[0].group()->delimiter() == syntax::Delimiter::None)
    at = &(*at)[0].group()->stream();
  const syntax::Group* g = at->size() == 2 ? (*at)[1].group() : nullptr;
  if (!g || g->delimiter() != syntax::Delimiter::Parenthesis || g->stream().empty()) return false;
  const TokenStream& in = g->stream();
  using syntax::is_kw_at;
  using syntax::Kw;
  return is_kw_at(in, 0, Kw::SelfValue) ||
         (is_kw_at(in, 0, Kw::In) && is_kw_at(in, 1, Kw::SelfValue));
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

// `&super::kernels_avx2::TABLE`
void emit_copy_table_ref(Quote& q, const DispatchCopy& copy) {
  static const Template kRef("&super::#copy::TABLE");
  q.code(kRef, {{"copy", copy.name}});
}

Literal doc_text(std::initializer_list<std::string_view> pieces) {
  return Literal::string(concat(pieces), Span::call_site());
}

void emit_table_struct(Quote& q, const DispatchPlan& plan) {
  // Debug by name and features: a function pointer with a reference among
  // its parameters has no `Debug` on the oldest compilers supported.
  static const Template kStruct(R"rs(
    #[doc = #doc]
    #[doc = ""]
    #[doc = #doc_access]
    #[derive(#std ::core::clone::Clone, #std ::core::marker::Copy)]
    pub struct Table {
      pub(super) __tfwrap_name: &'static str,
      pub(super) __tfwrap_features: &'static [&'static str],
      #fields
    }
    impl Table {
      #[doc = #doc_name]
      #[inline]
      pub fn name(&self) -> &'static str { self.__tfwrap_name }
      #[doc = " The target features the copy is compiled with."]
      #[inline]
      pub fn features(&self) -> &'static [&'static str] { self.__tfwrap_features }
    }
    impl #std ::core::fmt::Debug for Table {
      fn fmt(&self, f: &mut #std ::core::fmt::Formatter<'_>) -> #std ::core::fmt::Result {
        f.debug_struct("Table").field("name", &self.__tfwrap_name)
            .field("features", &self.__tfwrap_features).finish_non_exhaustive()
      }
    }
  )rs");
  static const Template kField("#name: #type,");
  const std::string_view module = plan.module->ident->unraw();
  auto fields = [&](Quote& f) {
    for (const ItemFn* fn : plan.functions) {
      if (!in_table(*fn)) continue;
      // Docs for `missing_docs`; the function's visibility, so that the
      // field shows no more than the function does.
      emit_attrs_of(f, *fn, {"doc", "cfg"});
      f.node(fn->vis);
      f.code(kField,
             {{"name", *fn->sig.ident}, {"type", [&](Quote& t) { emit_fn_type(t, fn->sig); }}});
    }
  };
  q.code(kStruct,
         {{"doc", doc_text({" The dispatched functions of one copy of `", module,
                            "`, as function pointers, with the copy's name and target features."})},
          {"doc_access", doc_text({" Each copy has one as `TABLE`; `", module,
                                   "::table()` gives the one this CPU runs best, `", module,
                                   "::tables()` every one this CPU can run."})},
          {"doc_name", doc_text({" The copy's module: `", module, "_…`."})},
          {"std", std_path_span()},
          {"fields", fields}});
}

// `pub fn table() -> &'static Table`: the dispatchers' choice, made once.
// Only `__tfwrap_first_call` stores there: a pointer to a copy's static.
void emit_table_fn(Quote& q, const DispatchPlan& plan) {
  static const Template kCompileTime(R"rs(
    #[doc = " The table of the copy that this CPU runs best: the one the dispatchers call."]
    #[inline]
    pub fn table() -> &'static Table { #branches #panic }
  )rs");
  static const Template kRunTime(R"rs(
    #[doc = " The table of the copy that this CPU runs best: the one the dispatchers call."]
    #[inline]
    pub fn table() -> &'static Table {
      #compile_time_choice
      static __TFWRAP_CHOSEN: #std ::core::sync::atomic::AtomicPtr<Table> =
          #std ::core::sync::atomic::AtomicPtr::new(#std ::core::ptr::null_mut());
      #[cold]
      #[allow(unreachable_code)]
      #[inline(never)]
      fn __tfwrap_first_call() -> &'static Table {
        let #chosen: &'static Table = loop { #pick };
        __TFWRAP_CHOSEN.store(#chosen as *const Table as *mut Table,
                              #std ::core::sync::atomic::Ordering::Relaxed);
        #chosen
      }
      let #chosen = __TFWRAP_CHOSEN.load(#std ::core::sync::atomic::Ordering::Relaxed);
      if #chosen.is_null() { return __tfwrap_first_call(); }
      unsafe { & *#chosen }
    }
  )rs");
  static const Template kReturn("return #table;");
  static const Template kBreak("break #table;");
  const ItemMod& module = *plan.module;
  const Ident name(kTableFn, Span::call_site());
  auto answer = [](const Template& t) {
    return [&t](Quote& b, const DispatchCopy& copy) {
      b.code(t, {{"table", [&](Quote& r) { emit_copy_table_ref(r, copy); }}});
    };
  };
  if (plan.options->compile_time) {
    q.code(kCompileTime,
           {{"branches", [&](Quote& b) { emit_branches(b, plan.copies, answer(kReturn)); }},
            {"panic", [&](Quote& p) { emit_panic(p, module, name, plan.copies, true); }}});
    return;
  }
  auto pick = [&](Quote& p) {
    emit_branches(p, plan.copies, answer(kBreak));
    emit_panic(p, module, name, plan.copies, false);
  };
  q.code(kRunTime, {{"compile_time_choice",
                     [&](Quote& b) { emit_compile_time_choice(b, plan.copies, answer(kReturn)); }},
                    {"std", std_path_span()},
                    {"chosen", Ident("chosen", Span::mixed_site(Span::call_site()))},
                    {"pick", pick}});
}

// `pub fn tables() -> [(&'static str, Option<&'static Table>); N]`: every
// copy by name, with its table only where this CPU can run it. With every
// copy absent by its condition, nothing is filled in.
void emit_tables_fn(Quote& q, const DispatchPlan& plan) {
  static const Template kFn(R"rs(
    #[doc = " Every copy's name, in the order listed, with its table where this CPU can run it and `None` where it cannot (or where the copy's condition leaves it out of this build)."]
    pub fn tables() -> #array {
      #[allow(unused_mut)]
      let mut #all: #array = [#entries];
      #branches
      #all
    }
  )rs");
  static const Template kArray(
      "[(&'static str, #std ::core::option::Option< &'static Table>); #copies]");
  static const Template kEntry("(#name, #std ::core::option::Option::None)");
  static const Template kFound("#all[#index].1 = #std ::core::option::Option::Some(#table);");
  const std::vector<DispatchCopy>& copies = plan.copies;
  const Ident all("all", Span::mixed_site(Span::call_site()));
  TokenStream array;
  Quote(array).code(
      kArray, {{"std", std_path_span()}, {"copies", unsuffixed(copies.size(), Span::call_site())}});
  auto entries = [&](Quote& a) {
    a.separated(copies, [](Quote& e, const DispatchCopy& copy) {
      e.code(kEntry, {{"name", Literal::string(copy.name.unraw(), Span::call_site())},
                      {"std", std_path_span()}});
    });
  };
  auto found = [&](Quote& t, const DispatchCopy& copy) {
    t.code(kFound,
           {{"all", all},
            {"index", unsuffixed(static_cast<size_t>(&copy - copies.data()), Span::call_site())},
            {"std", std_path_span()},
            {"table", [&](Quote& r) { emit_copy_table_ref(r, copy); }}});
  };
  q.code(kFn, {{"array", array}, {"all", all}, {"entries", entries}, {"branches", [&](Quote& b) {
                                                                        emit_branches(b, copies,
                                                                                      found);
                                                                      }}});
}

void emit_tables(Quote& q, const DispatchPlan& plan) {
  emit_table_struct(q, plan);
  emit_table_fn(q, plan);
  emit_tables_fn(q, plan);
}

// `pub static TABLE: super::kernels::Table = super::kernels::Table { … };`
// The table names each function, whatever its own lint attributes.
void emit_copy_table(Quote& q, const DispatchPlan& plan, const DispatchCopy& copy) {
  static const Template kStatic(R"rs(
    #[doc = " This copy's dispatched functions."]
    #[allow(deprecated)]
    pub static TABLE: super::#module::Table = super::#module::Table {
      __tfwrap_name: #name,
      __tfwrap_features: &[#features],
      #fields
    };
  )rs");
  static const Template kField("#name,");
  auto fields = [&](Quote& f) {
    for (const ItemFn* fn : plan.functions) {
      if (!in_table(*fn)) continue;
      emit_attrs_of(f, *fn, {"cfg"});
      f.code(kField, {{"name", *fn->sig.ident}});
    }
  };
  q.code(kStatic, {{"module", *plan.module->ident},
                   {"name", Literal::string(copy.name.unraw(), copy.lit_span)},
                   {"features", [&](Quote& l) { emit_feature_list(l, copy); }},
                   {"fields", fields}});
}

}  // namespace
}  // namespace tfwrap::dispatch_emit

namespace tfwrap {

syntax::TokenStream copy_table(const DispatchPlan& plan, const DispatchCopy& copy) {
  if (plan.error || plan.copies.empty() || !plan.tables) return {};
  syntax::TokenStream out;
  syntax::Quote q(out);
  dispatch_emit::emit_copy_table(q, plan, copy);
  return out;
}

syntax::TokenStream dispatcher_module(const DispatchPlan& plan) {
  using namespace dispatch_emit;
  using dispatch_rules::per_copy_names;
  using dispatch_rules::repeats_use;
  if (plan.error) return to_compile_error(*plan.error);
  if (plan.copies.empty()) return {};
  const ItemMod& module = *plan.module;
  const bool compile_time = plan.options->compile_time;
  const dispatch_rules::NameIndex own_names = per_copy_names(module);

  TokenStream body;
  Quote q(body);
  for (const Attribute& a : module.inner_attrs) q.node(a);
  bool repeated_use = false;
  for (const Item& item : module.items) {
    if (!repeats_use(item, own_names)) continue;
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
  static const Template kAllowImports("#[allow(unused_imports)]");
  if (repeated_use) m.code(kAllowImports);
  m.node(module.vis);
  if (module.unsafety) m.append(*module.unsafety);
  m.append(*module.mod_token).append(*module.ident);
  out.push_back(syntax::Group(syntax::Delimiter::Brace, std::move(body), module.brace->span(),
                              module.brace->span_open(), module.brace->span_close()));
  return out;
}

}  // namespace tfwrap

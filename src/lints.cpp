#include "src/lints.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/rust_version.h"

namespace tfwrap {

namespace {

// A lint's name from the clippy of Rust 1.`since` on. Before that, from
// about 1.`old_since`, clippy knew it as `old_name`: in those versions both
// names are written, after the allows that keep the unknown or the renamed
// one quiet (a nightly near either change may know either name).
struct ClippyName {
  const char* name;
  int since;
  const char* old_name;
  int old_since;
};

constexpr ClippyName kClippyNames[] = {
    {"too_many_arguments", 0, nullptr, 0},
    {"type_complexity", 0, nullptr, 0},
    {"ptr_arg", 0, nullptr, 0},
    {"mut_from_ref", 0, nullptr, 0},
    {"borrowed_box", 0, nullptr, 0},
    {"box_collection", 0, nullptr, 0},
    {"vec_box", 0, nullptr, 0},
    {"redundant_allocation", 0, nullptr, 0},
    {"len_zero", 0, nullptr, 0},
    {"not_unsafe_ptr_arg_deref", 0, nullptr, 0},
    // New in 1.72 under the old names (deny-by-default), renamed in 1.74.
    {"non_canonical_clone_impl", 75, "incorrect_clone_impl_on_copy_type", 72},
    {"non_canonical_partial_ord_impl", 75, "incorrect_partial_ord_impl_on_ord_type", 72},
};

constexpr size_t kClippyLintCount = sizeof(kClippyNames) / sizeof(kClippyNames[0]);
static_assert(static_cast<size_t>(ClippyLint::NonCanonicalPartialOrdImpl) + 1 == kClippyLintCount);

// The `is_empty` exemption of `len_zero` is decided by the name of the
// function around the comparison.
bool named_is_empty(const syntax::ItemFn& fn) { return fn.sig.ident->unraw() == "is_empty"; }

bool has_typed_param(const syntax::ItemFn& fn) {
  for (const syntax::FnArg& arg : fn.sig.inputs)
    if (arg.typed) return true;
  return false;
}

// `-> &mut T` or `-> &'a mut T`, as `mut_from_ref` reads the result type:
// as written, at the top.
bool returns_mut_reference(const syntax::ItemFn& fn) {
  if (!fn.sig.output || fn.sig.output->ty.kind != syntax::TypeKind::Reference) return false;
  const syntax::Tokens& ts = fn.sig.output->ty.tokens;
  size_t i = 1;
  if (i < ts.size() && ts[i].is_punct('\'')) i += 2;
  return i < ts.size() && ts[i].is_ident("mut");
}

void push_clippy_name(std::vector<std::string>& names, const char* name) {
  std::string full = "clippy::";
  full += name;
  names.push_back(std::move(full));
}

}  // namespace

ClippyLints clippy_impl_lints(const syntax::ItemImpl& impl) {
  ClippyLints out;
  if (!impl.trait_) return out;
  for (const syntax::ImplItem& item : impl.items) {
    if (!item.fn || item.fn->sig.unsafety) continue;
    const std::string_view name = item.fn->sig.ident->unraw();
    if (name == "clone") out.add(ClippyLint::NonCanonicalCloneImpl);
    if (name == "partial_cmp") out.add(ClippyLint::NonCanonicalPartialOrdImpl);
  }
  return out;
}

ClippyLints clippy_wrapper_lints(const syntax::ItemFn& fn) {
  ClippyLints out;
  if (has_typed_param(fn)) out.add(ClippyLint::NotUnsafePtrArgDeref);
  if (returns_mut_reference(fn)) out.add(ClippyLint::MutFromRef);
  return out;
}

ClippyLints clippy_declaration_lints() { return kSignatureLints; }

ClippyLints clippy_inner_fn_lints(const syntax::ItemFn& fn) {
  ClippyLints out = kSignatureLints;
  out.remove(ClippyLint::PtrArg).remove(ClippyLint::MutFromRef);
  if (named_is_empty(fn)) out.add(ClippyLint::LenZero);
  return out;
}

ClippyLints clippy_helper_impl_lints(const syntax::ItemFn& fn) {
  ClippyLints out;
  if (named_is_empty(fn)) out.add(ClippyLint::LenZero);
  return out;
}

std::vector<std::string> clippy_allow_names(ClippyLints lints, int rust_minor) {
  std::vector<std::string> names;
  bool settled = true;
  for (size_t i = 0; i < kClippyLintCount; ++i) {
    if (!lints.has(static_cast<ClippyLint>(i))) continue;
    const ClippyName& n = kClippyNames[i];
    if (rust_minor >= n.since) {
      push_clippy_name(names, n.name);
    } else if (n.old_name && rust_minor >= n.old_since) {
      push_clippy_name(names, n.old_name);
      push_clippy_name(names, n.name);
      settled = false;
    }
  }
  if (settled) return names;
  // Read in order: these must come before the names they keep quiet.
  std::vector<std::string> out;
  out.push_back("unknown_lints");
  out.push_back("renamed_and_removed_lints");
  for (std::string& name : names) out.push_back(std::move(name));
  return out;
}

void emit_clippy_allow(syntax::Quote& q, ClippyLints lints, bool inner) {
  const std::vector<std::string> names = clippy_allow_names(lints, kRustMinor);
  if (names.empty()) return;
  auto list = [&](syntax::Quote& p) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) p.punct(',');
      const std::string_view name = names[i];
      const size_t sep = name.find("::");
      if (sep == std::string_view::npos) {
        p.ident(name);
        continue;
      }
      p.ident(name.substr(0, sep)).op("::").ident(name.substr(sep + 2));
    }
  };
  if (inner)
    q.inner_attr("allow", list);
  else
    q.attr("allow", list);
}

}  // namespace tfwrap

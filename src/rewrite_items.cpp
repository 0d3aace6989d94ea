// Routing and the container rewriters: each item goes to its rewriter by
// kind (other kinds refused or passed through); an impl block's functions and
// a module's items go to the function rewriter and back through routing, and
// the container is printed back around their output; a specialized module
// copy first selects its items by their `for_target_feature` marks.
#include "src/rewrite_items.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/lints.h"
#include "src/refusals.h"
#include "src/rewrite_fn.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/template.h"

namespace tfwrap {

using syntax::Attribute;
using syntax::Delimiter;
using syntax::Group;
using syntax::Item;
using syntax::ItemFn;
using syntax::ItemImpl;
using syntax::ItemMod;
using syntax::ItemOther;
using syntax::List;
using syntax::Literal;
using syntax::Span;
using syntax::TokenStream;

namespace {

TokenStream error_output(const char* why, Span start, Span end) {
  return to_compile_error(refusal(kUnsupported, why, start, end));
}

// A brace group that keeps the spans of the braces it replaces; it is new
// content, so the bridge must not hand rustc the original group back.
Group rebuilt_brace(const Group& original, TokenStream content) {
  return Group(Delimiter::Brace, std::move(content), original.span(), original.span_open(),
               original.span_close());
}

void inner_attrs_to_tokens(List<Attribute> attrs, TokenStream& out) {
  for (const Attribute& a : attrs) syntax::to_tokens(a, out);
}

ItemFn as_item_fn(const syntax::ImplItemFn& f) { return ItemFn{f.attrs, f.vis, f.sig, f.block}; }

bool has_feature(const std::vector<std::string>& features, std::string_view f) {
  for (const std::string& x : features)
    if (x == f) return true;
  return false;
}

ImplContext impl_context_of(const ItemImpl& impl) {
  ImplContext ctx;
  ctx.generics = impl.generics;
  ctx.self_ty = impl.self_ty;
  if (impl.trait_) ctx.trait_path = impl.trait_->path;
  return ctx;
}

}  // namespace

TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict) {
  // Written out rather than through `visit`: modules nest through here, and
  // its frames would be paid at every level.
  if (item.fn) return process_function(feature, *item.fn, std::nullopt);
  if (item.impl) return process_impl(feature, *item.impl);
  if (item.mod) return process_mod(feature, *item.mod, std::nullopt);
  if (strict) {
    // As written beside the error, so that its uses report nothing more.
    TokenStream out = to_compile_error(refusal(
        kUnsupported, why::kItemKind, syntax::node_span(item), syntax::node_end_span(item)));
    syntax::to_tokens(item, out);
    return out;
  }
  return syntax::to_stream(item);
}

TokenStream process_impl(const Literal& feature, ItemImpl impl) {
  // A specialized or unsafe impl promises more than a safe wrapper can keep.
  const Span end = impl.brace->span();
  if (impl.defaultness) return error_output(why::kDefault, impl.defaultness->span(), end);
  if (impl.unsafety) {
    // As written beside the error: code that relies on the impl compiles.
    TokenStream out = error_output(why::kUnsafeImpl, impl.unsafety->span(), end);
    syntax::to_tokens(impl, out);
    return out;
  }

  // The body is printed as the items are visited: each function's output
  // stands in its place, every other item prints as parsed.
  TokenStream body;
  inner_attrs_to_tokens(impl.inner_attrs, body);
  syntax::Quote q(body);
  emit_clippy_allow(q, clippy_impl_lints(impl), /*inner=*/true);
  for (const syntax::ImplItem& item : impl.items) {
    if (const syntax::ImplItemFn* f = item.fn) {
      if (f->defaultness)
        return error_output(why::kDefault, f->defaultness->span(), f->block.brace->span());
      body.append(process_function(feature, as_item_fn(*f), impl_context_of(impl)));
    } else {
      syntax::to_tokens(item, body);
    }
  }

  TokenStream out;
  syntax::header_to_tokens(impl, out);
  out.push_back(rebuilt_brace(*impl.brace, std::move(body)));
  return out;
}

namespace {

// The module's first token as received: the error for a whole module points there.
Span first_token_span(const ItemMod& m) {
  if (!m.attrs.empty()) return m.attrs.front().pound->span();
  if (!m.vis.tokens.empty()) return m.vis.tokens[0].span();
  if (m.unsafety) return m.unsafety->span();
  return m.mod_token->span();
}

// An item that a copy keeps, rewritten without its selection marks: a copy
// of its node views the other attributes; both live in this frame, which
// ends once the output is built.
TokenStream process_unmarked(const Literal& feature, const Item& item) {
  std::vector<Attribute> kept;
  for (const Attribute& a : item.attrs())
    if (!is_selection_mark(a)) kept.push_back(a);
  const List<Attribute> attrs(kept.data(), kept.size());
  // The same node with the kept attributes.
  auto unmarked = [&](auto node) {
    node.attrs = attrs;
    return node;
  };
  // Written out rather than through `visit`: the items of a copy's nested
  // modules come through here, and its frames would be paid at every level.
  if (item.fn) {
    const ItemFn fn = unmarked(*item.fn);
    return process_item(feature, Item{.fn = &fn}, /*strict=*/false);
  }
  if (item.impl) {
    const ItemImpl impl = unmarked(*item.impl);
    return process_item(feature, Item{.impl = &impl}, /*strict=*/false);
  }
  if (item.mod) {
    const ItemMod mod = unmarked(*item.mod);
    return process_item(feature, Item{.mod = &mod}, /*strict=*/false);
  }
  const ItemOther other = unmarked(*item.other);
  return process_item(feature, Item{.other = &other}, /*strict=*/false);
}

// Whether the module, as the copy keeps it, holds a test that the rewriter
// gates, at any depth. Nested modules keep all their items, as
// `process_mod` does.
bool has_gated_test(const ItemMod& module,
                    const std::optional<std::vector<std::string>>& features) {
  for (const Item& item : module.items) {
    if (!item.fn && !item.mod) continue;
    if (features) {
      auto kept = kept_by_features(item.attrs(), *features);
      if (!kept.ok() || !kept.value()) continue;
    }
    if (item.fn && is_gated_test(*item.fn)) return true;
    if (item.mod && item.mod->brace && has_gated_test(*item.mod, std::nullopt)) return true;
  }
  return false;
}

}  // namespace

bool is_selection_mark(const Attribute& a) {
  return a.style == syntax::AttrStyle::Outer && a.kind == syntax::MetaKind::List && a.list &&
         is_path_eq(a.path, "for_target_feature");
}

syntax::Result<bool> kept_by_features(List<Attribute> attrs,
                                      const std::vector<std::string>& features) {
  for (const Attribute& a : attrs) {
    if (!is_selection_mark(a)) continue;
    TFWRAP_TRY(lit, syntax::parse_string_literal_arg(a.list->stream(), a.list->span_close()));
    std::optional<std::string> value = lit.string_value();
    if (!value) return syntax::Error("expected string literal", lit.span());
    if (!has_feature(features, *value)) return false;
  }
  return true;
}

namespace {

std::string mark_warning(const std::string& mark, const std::vector<MarkedCopy>& copies) {
  std::string note = "`#[for_target_feature(\"";
  note += mark;
  note += "\")]` names a feature that no copy has, so this item is in none of them (the copies: ";
  for (size_t i = 0; i < copies.size(); ++i) {
    if (i > 0) note += ", ";
    note += '`';
    note += copies[i].name;
    note += '`';
  }
  note += ")";
  if (mark.find(',') != std::string::npos)
    note += "; a mark names one feature: write one mark per feature";
  return note;
}

}  // namespace

TokenStream unmatched_mark_warnings(const ItemMod& module, const std::vector<MarkedCopy>& copies) {
  TokenStream out;
  if (!module.brace || copies.empty()) return out;
  for (const Item& item : module.items) {
    for (const Attribute& a : item.attrs()) {
      if (!is_selection_mark(a)) continue;
      // A malformed mark is an error in every copy already.
      auto lit = syntax::parse_string_literal_arg(a.list->stream(), a.list->span_close());
      if (!lit.ok()) continue;
      const std::optional<std::string> value = lit.value().string_value();
      if (!value) continue;
      bool found = false;
      for (const MarkedCopy& c : copies) found = found || has_feature(c.features, *value);
      if (found) continue;
      // A deprecated constant, used at the mark's literal.
      static const syntax::Template kWarning(R"rs(
        const _: () = {
          #[deprecated(note = #note)]
          const FOR_TARGET_FEATURE_MATCHES_NO_COPY: () = ();
          #use
        };
      )rs");
      syntax::Quote(out).code(
          kWarning,
          {{"note", Literal::string(mark_warning(*value, copies), Span::call_site())},
           {"use", syntax::Ident("FOR_TARGET_FEATURE_MATCHES_NO_COPY", lit.value().span())}});
    }
  }
  return out;
}

bool is_verbatim(const Item& item) {
  return item.other && item.other->kind == syntax::ItemKind::Verbatim;
}

TokenStream process_mod(const Literal& feature, ItemMod module,
                        std::optional<std::vector<std::string>> features) {
  TokenStream out;
  if (!module.brace) {
    syntax::header_to_tokens(module, out);
    if (module.semi) out.push_back(*module.semi);
    return out;
  }

  TokenStream body;
  inner_attrs_to_tokens(module.inner_attrs, body);
  for (const Item& item : module.items) {
    if (!features) {
      body.append(process_item(feature, item, /*strict=*/false));
      continue;
    }
    // Raw tokens carry no attributes we could read, so the copy cannot
    // know whether the item belongs to it.
    if (is_verbatim(item))
      return error_output(why::kUnreadItem, first_token_span(module), module.brace->span());
    auto kept = kept_by_features(item.attrs(), *features);
    if (!kept.ok()) return to_compile_error(kept.error());
    if (kept.value()) body.append(process_unmarked(feature, item));
  }

  // Tests gated off leave unused what only they used.
  if (has_gated_test(module, features)) out.append(allow_unused_without_tests(feature));
  syntax::header_to_tokens(module, out);
  out.push_back(rebuilt_brace(*module.brace, std::move(body)));
  return out;
}

}  // namespace tfwrap

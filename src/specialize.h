// Arguments of `unsafe_target_feature_specialize` and module specialization.
#pragma once

#include <optional>
#include <vector>

#include "src/dispatch_rules.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/tokens.h"

namespace tfwrap {

namespace kw {
// The custom keyword `conditional` (not `r#conditional`).
struct conditional {
  syntax::Span span;
  static bool peek(const syntax::ParseStream& input);
  static syntax::Result<conditional> parse(syntax::ParseStream& input);
};
// `dispatch` (not `r#dispatch`), which asks for the dispatching module.
struct dispatch {
  syntax::Span span;
  static bool peek(const syntax::ParseStream& input);
  static syntax::Result<dispatch> parse(syntax::ParseStream& input);
};
}  // namespace kw

// A feature literal, or `conditional("features", cfg)`.
struct SpecializeArg {
  syntax::Literal literal;
  bool conditional = false;
  syntax::TokenStream cfg;  // of the conditional form
  // `"sse4.1" as sse41`: the copy's name after the module's and `_`, in
  // place of the one the features give.
  std::optional<syntax::Ident> name;

  const syntax::Literal& lit() const { return literal; }
  // Present (possibly empty) for the conditional form only.
  const syntax::TokenStream* condition() const { return conditional ? &cfg : nullptr; }
};

struct SpecializeArgs {
  std::vector<SpecializeArg> args;   // the copies, in order
  std::optional<Dispatch> dispatch;  // wherever it stands among them
};

syntax::Result<SpecializeArgs> parse_specialize_args(const syntax::TokenStream& tokens,
                                                     syntax::Span scope);

}  // namespace tfwrap

namespace tfwrap {
// The whole of `#[unsafe_target_feature_specialize(…)]`: arguments, module,
// one rewritten copy per argument.
syntax::TokenStream specialize(const syntax::TokenStream& attr, const syntax::TokenStream& item);
}  // namespace tfwrap

// The pieces of a safe wrapper that the free-function, method and
// dispatcher expansions share.
#include "src/wrapper.h"

#include <string>

#include "syntax/print.h"

namespace tfwrap {

using syntax::Ident;
using syntax::Span;
using syntax::TokenStream;

TokenStream plain_param(const syntax::PatType& p, const Ident& name) {
  syntax::PatIdent ident;
  ident.ident = &name;
  syntax::PatType plain;
  plain.pat.ident = &ident;
  plain.colon = p.colon;
  plain.ty = p.ty;
  return syntax::to_stream(plain);
}

Ident wildcard_param_name(size_t index, Span at) {
  return Ident("__arg_" + std::to_string(index) + "__", at);
}

}  // namespace tfwrap

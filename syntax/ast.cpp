// Out-of-line special members of the larger syntax nodes (see ast.h): one
// copy of their code for the whole core instead of one per translation unit.
#include "syntax/ast.h"

namespace tfwrap::syntax {

#define TFWRAP_SYNTAX_NODE_DEFAULTS(T)                 \
  T::T() = default;                                    \
  T::~T() = default;                                   \
  T::T(const T&) = default;                            \
  T::T(T&&) noexcept = default;                        \
  T& T::operator=(T&&) noexcept = default;

TFWRAP_SYNTAX_NODE_DEFAULTS(Path)
TFWRAP_SYNTAX_NODE_DEFAULTS(Attribute)
TFWRAP_SYNTAX_NODE_DEFAULTS(LifetimeParam)
TFWRAP_SYNTAX_NODE_DEFAULTS(TypeParam)
TFWRAP_SYNTAX_NODE_DEFAULTS(ConstParam)
TFWRAP_SYNTAX_NODE_DEFAULTS(Generics)
TFWRAP_SYNTAX_NODE_DEFAULTS(PatIdent)
TFWRAP_SYNTAX_NODE_DEFAULTS(PatWild)
TFWRAP_SYNTAX_NODE_DEFAULTS(PatOther)
TFWRAP_SYNTAX_NODE_DEFAULTS(Pat)
TFWRAP_SYNTAX_NODE_DEFAULTS(Receiver)
TFWRAP_SYNTAX_NODE_DEFAULTS(PatType)
TFWRAP_SYNTAX_NODE_DEFAULTS(Variadic)
TFWRAP_SYNTAX_NODE_DEFAULTS(Signature)
TFWRAP_SYNTAX_NODE_DEFAULTS(ImplItemFn)
TFWRAP_SYNTAX_NODE_DEFAULTS(TraitPart)
TFWRAP_SYNTAX_NODE_DEFAULTS(ItemImpl)
TFWRAP_SYNTAX_NODE_DEFAULTS(ItemMod)
TFWRAP_SYNTAX_NODE_DEFAULTS(File)

#undef TFWRAP_SYNTAX_NODE_DEFAULTS

}  // namespace tfwrap::syntax

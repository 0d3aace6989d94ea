// The helper trait's signature rewrites.
#include "src/helper_trait.h"

#include <string>
#include <vector>

#include "tests/unit/support.h"

namespace {

// The user's own `use<…>` lists, as the helper trait declares them: a list
// in a trait names `Self`, every lifetime of the trait and every type
// parameter, lifetimes first; results without one stay as they are.
TEST(HelperTrait, DeclaredUseListsNameWhatATraitNeeds) {
  struct Case {
    const char* output;
    std::vector<std::string> lifetimes, types;
    const char* expected;
  };
  const Case cases[] = {
      {"-> impl Sized + use<>", {"a"}, {}, "-> impl Sized + use<'a, Self>"},
      {"-> impl Iterator<Item = impl Copy + use<T>> + use<'b, T>",
       {"a"},
       {"T", "U"},
       "-> impl Iterator<Item = impl Copy + use<'a, T, Self, U>> + use<'b, 'a, T, Self, U>"},
      {"-> (impl Sized + use<'a, Self, T>, u8)",
       {"a"},
       {"T"},
       "-> (impl Sized + use<'a, Self, T>, u8)"},
      {"-> impl Fn(&u8) -> u8 + '_", {"a"}, {"T"}, "-> impl Fn(&u8) -> u8 + '_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    tfwrap::test::Source src(c.output);
    EXPECT_EQ(tfwrap::completed_use_lists(src.tokens, c.lifetimes, c.types).to_string(),
              tfwrap::test::display(c.expected));
  }
}

}  // namespace

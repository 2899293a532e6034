// Bracket text of any content: the parser must give a consistent tree or
// null, whatever the text, and building only two levels of it must end the
// same way with the same first levels.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"
#include "tree/parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static idscout::testing::discarding_registrator reports;
  idscout::active_registrator = &reports;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<idscout::tree> root = idscout::testing::parse_fuzz_text({data, size});
  if (root != nullptr && !idscout::testing::tree_is_consistent(*root)) std::abort();
  std::unique_ptr<idscout::tree> cut =
      idscout::parse_bracket_text(idscout::testing::fuzz_text({data, size}), u"fuzz", idscout::kMaxBracketElements, 2);
  if ((cut == nullptr) != (root == nullptr)) std::abort();
  if (cut != nullptr) {
    if (!idscout::testing::tree_is_consistent(*cut) || cut->child_count() != root->child_count()) std::abort();
    const idscout::tree* first = root->first_child();
    if (first != nullptr && cut->first_child()->child_count() != first->child_count()) std::abort();
  }
  return 0;
}

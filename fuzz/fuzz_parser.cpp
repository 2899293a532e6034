// Bracket text of any content: the parser must give a consistent tree or
// null, whatever the text, and building only two levels of it must end the
// same way with the same first levels and the same failures.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"
#include "tree/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::parsed_tree whole = idscout::parse_bracket_text(idscout::testing::fuzz_text({data, size}), u"fuzz");
  const idscout::tree* root = whole.root.get();
  if (root != nullptr && !idscout::testing::tree_is_consistent(*root)) std::abort();
  idscout::parsed_tree cut =
      idscout::parse_bracket_text(idscout::testing::fuzz_text({data, size}), u"fuzz", idscout::kMaxBracketElements, 2);
  if ((cut.root == nullptr) != (root == nullptr) || cut.met.all() != whole.met.all()) std::abort();
  if (cut.root != nullptr) {
    if (!idscout::testing::tree_is_consistent(*cut.root) || cut.root->child_count() != root->child_count()) {
      std::abort();
    }
    const idscout::tree* first = root->first_child();
    if (first != nullptr && cut.root->first_child()->child_count() != first->child_count()) std::abort();
  }
  return 0;
}

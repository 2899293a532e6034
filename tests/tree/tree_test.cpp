#include "tree/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace idscout {
namespace {

// Checks the chain invariants of one node's children: linked both ways from
// first to last, every parent set, and the count matching the chain.
void expect_consistent_children(const tree& node) {
  int32_t count = 0;
  const tree* previous = nullptr;
  for (const tree* child = node.first_child(); child != nullptr; child = child->next_sibling()) {
    EXPECT_EQ(child->parent_node(), &node);
    EXPECT_EQ(child->prev_sibling(), previous);
    previous = child;
    ++count;
  }
  EXPECT_EQ(node.last_child(), previous);
  EXPECT_EQ(node.child_count(), count);
}

TEST(Tree, AppendedChildrenTakePositionsInOrder) {
  tree root(u"", nt_list);
  tree* a = root.append_child(u"a", nt_unknown);
  tree* b = root.append_child(u"b", nt_string);
  tree* c = root.append_child(u"7", nt_number);

  expect_consistent_children(root);
  EXPECT_EQ(root.child_count(), 3);
  EXPECT_EQ(root.child_at(0), a);
  EXPECT_EQ(root.child_at(1), b);
  EXPECT_EQ(root.child_at(2), c);
  EXPECT_EQ(root.child_at(3), nullptr);
  EXPECT_EQ(root.child_at(-1), nullptr);
  EXPECT_EQ(a->index_in_parent(), 0);
  EXPECT_EQ(b->index_in_parent(), 1);
  EXPECT_EQ(c->index_in_parent(), 2);
  EXPECT_EQ(b->value_text(), u"b");
  EXPECT_EQ(b->value_type(), nt_string);
  EXPECT_EQ(root.parent_node(), nullptr);
  EXPECT_EQ(root.index_in_parent(), 0);
}

TEST(Tree, PositionsChainThroughMissingNodes) {
  tree root(u"", nt_list);
  EXPECT_EQ(node_at(&root, {0, 3, 1, 1}), nullptr);
  EXPECT_EQ(child_at(nullptr, 0), nullptr);
  EXPECT_EQ(node_at(nullptr, {0}), nullptr);
  EXPECT_EQ(value_type_of(nullptr), nt_empty);
  EXPECT_EQ(value_text_of(nullptr), u"");

  tree* list = root.append_child(u"", nt_list);
  list->append_child(u"x", nt_unknown);
  tree* target = list->append_child(u"", nt_list)->append_child(u"42", nt_number);
  EXPECT_EQ(node_at(&root, {0, 1, 0}), target);
  EXPECT_EQ(value_text_of(node_at(&root, {0, 1, 0})), u"42");
  EXPECT_EQ(node_at(&root, {0, 1, 1}), nullptr);
  EXPECT_EQ(node_at(&root, {0, 2, 0}), nullptr);
  EXPECT_EQ(node_at(&root, {}), &root);
}

TEST(Tree, RemovingChildrenUnlinksWithoutRenumbering) {
  struct row {
    const char* name;
    int32_t destroyed;
    int32_t first_left;
    int32_t second_left;
  };
  for (const row& r : {row{"first", 0, 1, 2}, row{"middle", 1, 0, 2}, row{"last", 2, 0, 1}}) {
    SCOPED_TRACE(r.name);
    tree root(u"", nt_list);
    for (char16_t v : {u'a', u'b', u'c'}) root.append_child(u"", nt_list)->append_child(std::u16string(1, v), nt_unknown);
    root.child_at(r.destroyed)->remove_from_parent();

    expect_consistent_children(root);
    ASSERT_EQ(root.child_count(), 2);
    EXPECT_EQ(root.child_at(0)->index_in_parent(), r.first_left);
    EXPECT_EQ(root.child_at(1)->index_in_parent(), r.second_left);
    EXPECT_EQ(root.child_at(0)->next_sibling(), root.child_at(1));
    EXPECT_EQ(root.child_at(2), nullptr);
    // A child appended afterwards numbers on from the last one.
    EXPECT_EQ(root.append_child(u"d", nt_unknown)->index_in_parent(), r.second_left + 1);
  }
}

TEST(Tree, RemovingTheOnlyChildEmptiesTheList) {
  tree root(u"", nt_list);
  root.append_child(u"", nt_list)->remove_from_parent();
  EXPECT_EQ(root.child_count(), 0);
  EXPECT_EQ(root.first_child(), nullptr);
  EXPECT_EQ(root.last_child(), nullptr);
  root.remove_from_parent();  // a root has no parent to leave
  EXPECT_EQ(root.append_child(u"x", nt_unknown)->index_in_parent(), 0);
}

// Destroying a root releases its tree's blocks, with no walk over the nodes: a
// tree a million levels deep, or a million children long, goes at once.
// (Leaks show under the sanitizer build.)
TEST(Tree, DeepAndLongTreesAreDestroyedWithoutRecursion) {
  constexpr int kSize = 1'000'000;
  auto deep = std::make_unique<tree>(u"", nt_list);
  tree* node = deep.get();
  for (int i = 0; i < kSize; ++i) node = node->append_child(u"", nt_list);
  node->append_child(u"leaf", nt_unknown);
  deep.reset();

  auto bushy = std::make_unique<tree>(u"", nt_list);
  for (int i = 0; i < kSize; ++i) bushy->append_child(u"", nt_list)->append_child(u"v", nt_unknown);
  EXPECT_EQ(bushy->child_count(), kSize);
  EXPECT_EQ(bushy->last_child()->index_in_parent(), kSize - 1);
  bushy.reset();
}

TEST(Tree, RemovingASubtreeKeepsTheRestIntact) {
  tree root(u"", nt_list);
  tree* kept = root.append_child(u"", nt_list);
  kept->append_child(u"1", nt_number);
  tree* dropped = root.append_child(u"", nt_list);
  tree* inner = dropped->append_child(u"", nt_list);
  for (int i = 0; i < 10; ++i) inner->append_child(u"", nt_list)->append_child(u"x", nt_unknown);
  dropped->remove_from_parent();

  expect_consistent_children(root);
  EXPECT_EQ(root.child_count(), 1);
  EXPECT_EQ(root.first_child(), kept);
  EXPECT_EQ(kept->child_count(), 1);
  EXPECT_EQ(value_text_of(kept->child_at(0)), u"1");
}

// A value appended with append_child is the tree's own copy; one appended with
// append_child_view is the caller's text itself, such as text the tree keeps.
TEST(Tree, ValuesAreCopiesOrViewsOfKeptText) {
  auto root = std::make_unique<tree>(u"", nt_list);
  std::u16string source = u"a value longer than any inline buffer";
  tree* copied = root->append_child(source, nt_unknown);
  std::span<char16_t> kept = root->keep_text(source);
  tree* viewed = root->append_child_view(std::u16string_view(kept.data() + 2, 5), nt_unknown);
  source.assign(source.size(), u'#');
  kept[2] = u'V';
  EXPECT_EQ(copied->value_text(), u"a value longer than any inline buffer");
  EXPECT_EQ(viewed->value_text(), u"Value");
  EXPECT_EQ(viewed->value_text().data(), kept.data() + 2);

  // A list has no value, and a root that is not a list keeps a copy of its own.
  EXPECT_EQ(root->append_child(u"ignored", nt_list)->value_text(), u"");
  tree leaf_root(source, nt_string);
  source.clear();
  EXPECT_EQ(leaf_root.value_text(), std::u16string(37, u'#'));
  EXPECT_EQ(leaf_root.child_count(), 0);
  EXPECT_EQ(leaf_root.first_child(), nullptr);
  EXPECT_EQ(leaf_root.last_child(), nullptr);
}

TEST(Tree, OnlyAListTakesChildren) {
  tree root(u"", nt_list);
  tree* leaf = root.append_child(u"1", nt_number);
  EXPECT_THROW(leaf->append_child(u"2", nt_number), std::invalid_argument);
  tree string_root(u"s", nt_string);
  EXPECT_THROW(string_root.append_child(u"2", nt_number), std::invalid_argument);
  EXPECT_EQ(leaf->child_count(), 0);
  EXPECT_EQ(root.child_count(), 1);
}

}  // namespace
}  // namespace idscout

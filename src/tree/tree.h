#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tree/node_types.h"

namespace idscout {

// One node of a bracket-text tree: a value with its type, and the children of
// a list kept in a doubly linked chain. A node owns its children; a root is
// owned by whoever created it (normally through a std::unique_ptr<tree>).
class tree {
 public:
  // Creates a node. With a non-null `parent` the node must be allocated with
  // `new`: it is appended as the parent's last child, and the parent owns it.
  tree(std::u16string value, tree_value_type type, tree* parent);
  // Destroys the whole subtree (children from the last to the first, without
  // recursion, so any depth is safe), then unlinks the node from its parent.
  // Siblings keep their index_in_parent. Deleting a child is therefore legal.
  ~tree();

  tree(const tree&) = delete;
  tree& operator=(const tree&) = delete;

  // Appends a new last child in constant time and returns it; this node owns it.
  tree* append_child(std::u16string value, tree_value_type type);

  const std::u16string& value_text() const { return value_; }
  tree_value_type value_type() const { return type_; }
  int32_t child_count() const { return num_children_; }
  tree* parent_node() const { return parent_; }
  tree* first_child() const { return first_; }
  tree* last_child() const { return last_; }
  tree* next_sibling() const { return next_; }
  tree* prev_sibling() const { return prev_; }
  // The zero-based position among the parent's children when the node was
  // added; not renumbered when an earlier sibling is destroyed.
  int32_t index_in_parent() const { return index_in_parent_; }

  // The child at zero-based position `n`, counted along the chain; null when
  // there is no such child (a negative `n` included).
  tree* child_at(int32_t n) const;

 private:
  // Removes this node from its parent's chain of children.
  void unlink();

  std::u16string value_;
  tree_value_type type_;
  int32_t num_children_ = 0;
  tree* parent_;
  tree* next_ = nullptr;
  tree* prev_ = nullptr;
  tree* first_ = nullptr;
  tree* last_ = nullptr;
  int32_t index_in_parent_ = 0;
};

// node->child_at(n), or null when `node` is null, so that steps can be chained.
tree* child_at(const tree* node, int32_t n);

// The node reached from `root` by child_at along `path` ([0, 3, 1, 1] is
// node_at(root, {0, 3, 1, 1})); null when any step is missing. An empty path
// gives `root` itself.
tree* node_at(const tree* root, std::initializer_list<int32_t> path);

// The type of `node`, or nt_empty when `node` is null.
tree_value_type value_type_of(const tree* node);

// The value text of `node`, or an empty text when `node` is null.
const std::u16string& value_text_of(const tree* node);

}  // namespace idscout

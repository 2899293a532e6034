#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "platform/arena.h"
#include "tree/node_types.h"

namespace idscout {

// One node of a bracket-text tree: a value with its type, and the children of
// a list kept in a doubly linked chain. A root is created by the constructor
// and owned by whoever created it (normally through a std::unique_ptr<tree>);
// every other node, and every value, lives in blocks of memory the root owns,
// so destroying the root releases the whole tree at once, whatever its depth.
// A value is a view of text the tree holds. A node takes 40 bytes (48 for a
// list below the root).
class tree {
 public:
  // Creates a root with a copy of `value` (ignored for a list, whose value is
  // empty) and no children.
  tree(std::u16string_view value, tree_value_type type);
  // Releases the root and every node and value of its tree. Only a root may be
  // destroyed; a child is removed with remove_from_parent.
  ~tree();

  tree(const tree&) = delete;
  tree& operator=(const tree&) = delete;

  // The most children one list may hold.
  static constexpr int32_t kMaxChildren = (int32_t{1} << 28) - 1;

  // Appends a new last child holding a copy of `value` in constant time and
  // returns it; the tree owns it. Throws std::invalid_argument when this node
  // is not a list, std::length_error when its last child is at kMaxChildren.
  tree* append_child(std::u16string_view value, tree_value_type type);
  // As append_child, but the child's value is `value` itself, not a copy: it
  // must lie in text the tree keeps (keep_text) or outlive the tree otherwise.
  tree* append_child_view(std::u16string_view value, tree_value_type type);
  // Hands `text` to the tree, which keeps its characters in place until the
  // root is destroyed, and returns them (the caller may rewrite them).
  std::span<char16_t> keep_text(std::u16string text) { return storage().keep_text(std::move(text)); }

  // Unlinks this node with its subtree from its parent, which counts one child
  // less; the remaining siblings keep their index_in_parent. The memory stays
  // with the tree until the root is destroyed, and the node must not be used
  // again. Does nothing on a root.
  void remove_from_parent();

  std::u16string_view value_text() const {
    return is_list() ? std::u16string_view() : std::u16string_view(value_data_, value_size_);
  }
  tree_value_type value_type() const { return static_cast<tree_value_type>(index_and_type_ & kTypeMask); }
  int32_t child_count() const { return is_list() ? num_children_ : 0; }
  tree* parent_node() const { return parent_; }
  tree* first_child() const { return is_list() ? first_ : nullptr; }
  tree* last_child() const { return first_child() == nullptr ? nullptr : first_->prev_; }
  tree* next_sibling() const { return next_; }
  tree* prev_sibling() const { return parent_ == nullptr || parent_->first_ == this ? nullptr : prev_; }
  // The zero-based position among the parent's children when the node was
  // added; not renumbered when an earlier sibling is removed.
  int32_t index_in_parent() const { return static_cast<int32_t>(index_and_type_ >> kTypeBits); }

  // The child at zero-based position `n`, counted along the chain; null when
  // there is no such child (a negative `n` included).
  tree* child_at(int32_t n) const;

 private:
  static constexpr uint32_t kTypeBits = 4;
  static constexpr uint32_t kTypeMask = (uint32_t{1} << kTypeBits) - 1;

  struct list_node;

  // A node below the root, built in the arena and appended to `parent`;
  // `value` must outlive it.
  tree(tree* parent, std::u16string_view value, tree_value_type type);

  bool is_list() const { return value_type() == nt_list; }
  // The arena of this node's tree, created for a root on first use.
  arena& storage();
  arena& root_storage();
  // Throws for append_child_view on a node that cannot take another child.
  [[noreturn]] void refuse_child() const;

  // The root and a leaf have no more fields than these; a list below the root
  // carries a pointer to its tree's arena after them (list_node in tree.cpp),
  // so that appending to it takes constant time.
  tree* parent_;  // null for the root
  tree* next_;
  union {
    tree* prev_;     // below the root; the first child's prev_ is the last child
    arena* arena_;   // the root's own arena, or null before it is needed
  };
  union {
    const char16_t* value_data_;  // not a list
    tree* first_;                 // a list
  };
  union {
    uint32_t value_size_;   // not a list
    int32_t num_children_;  // a list
  };
  uint32_t index_and_type_;  // index_in_parent above kTypeBits, the type below
};

// A list below the root: a node and the arena it appends its children from.
struct tree::list_node : tree {
  list_node(tree* parent, arena* owner) : tree(parent, {}, nt_list), owner(owner) {}
  arena* owner;
};

inline tree::tree(tree* parent, std::u16string_view value, tree_value_type type)
    : parent_(parent), next_(nullptr), prev_(nullptr), first_(nullptr), num_children_(0), index_and_type_(type) {
  if (type != nt_list) {
    value_data_ = value.data();
    value_size_ = static_cast<uint32_t>(value.size());
  }
  tree* first = parent->first_;
  if (first == nullptr) {
    parent->first_ = this;
    prev_ = this;
  } else {
    tree* last = first->prev_;
    last->next_ = this;
    prev_ = last;
    first->prev_ = this;
    index_and_type_ |= (last->index_and_type_ & ~kTypeMask) + (uint32_t{1} << kTypeBits);
  }
  ++parent->num_children_;
}

// A root is never a list_node, and parent_ tells them apart; GCC, seeing a
// root of sizeof(tree) allocated where this is inlined, warns all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
inline arena& tree::storage() {
  if (is_list() && parent_ != nullptr) return *static_cast<list_node*>(this)->owner;
  return root_storage();
}
#pragma GCC diagnostic pop

inline tree* tree::append_child_view(std::u16string_view value, tree_value_type type) {
  if (!is_list() || (first_ != nullptr && first_->prev_->index_in_parent() >= kMaxChildren)) refuse_child();
  arena& owner = storage();
  if (type == nt_list) return new (owner.allocate(sizeof(list_node), alignof(list_node))) list_node(this, &owner);
  return new (owner.allocate(sizeof(tree), alignof(tree))) tree(this, value, type);
}

// node->child_at(n), or null when `node` is null, so that steps can be chained.
tree* child_at(const tree* node, int32_t n);

// The node reached from `root` by child_at along `path` ([0, 3, 1, 1] is
// node_at(root, {0, 3, 1, 1})); null when any step is missing. An empty path
// gives `root` itself.
tree* node_at(const tree* root, std::initializer_list<int32_t> path);
tree* node_at(const tree* root, std::span<const int32_t> path);

// The type of `node`, or nt_empty when `node` is null.
tree_value_type value_type_of(const tree* node);

// The value text of `node`, or an empty text when `node` is null.
std::u16string_view value_text_of(const tree* node);

}  // namespace idscout

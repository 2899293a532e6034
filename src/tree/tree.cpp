/*
 * Keeps a tree as sibling chains hanging from their parents, with one arena per root for the text.
 * Lookups by position give null for a missing child, and the free helpers accept null, so they can
 * be chained without checks.
 */
#include "tree/tree.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace idscout {

tree::tree(std::u16string_view value, tree_value_type type)
    : parent_(nullptr), next_(nullptr), arena_(nullptr), first_(nullptr), num_children_(0), index_and_type_(type) {
  if (type != nt_list) {
    value = storage().copy_text(value);
    value_data_ = value.data();
    value_size_ = static_cast<uint32_t>(value.size());
  }
}

tree::~tree() {
  // The arena belongs to the root, so a node with a parent must not delete it.
  if (parent_ == nullptr) delete arena_;
}

arena& tree::root_storage() {
  // A leaf below the root appends nothing, but keeps text in its parent's.
  tree* list = parent_ == nullptr ? this : parent_;
  if (list->parent_ != nullptr) return *static_cast<list_node*>(list)->owner;
  // Created at the first request, on the root alone; lists below reach it through `owner`.
  if (list->arena_ == nullptr) list->arena_ = new arena;
  return *list->arena_;
}

void tree::refuse_child() const {
  if (!is_list()) throw std::invalid_argument("only a list has children");
  throw std::length_error("too many children in one list");
}

tree* tree::append_child(std::u16string_view value, tree_value_type type) {
  // The copy frees the caller from keeping its buffer, since append_child_view stores a view.
  if (type != nt_list) value = storage().copy_text(value);
  return append_child_view(value, type);
}

void tree::remove_from_parent() {
  tree* parent = parent_;
  if (parent == nullptr) return;
  // The first child's `prev_` is the last child. Removing C from A, B, C therefore sets A's
  // `prev_` to B.
  if (parent->first_ == this) {
    parent->first_ = next_;
    if (next_ != nullptr) next_->prev_ = prev_;  // the last child
  } else {
    prev_->next_ = next_;
    (next_ != nullptr ? next_ : parent->first_)->prev_ = prev_;
  }
  --parent->num_children_;
  next_ = prev_ = nullptr;
}

tree* tree::child_at(int32_t n) const {
  if (n < 0) return nullptr;
  tree* node = first_child();
  for (; node != nullptr && n > 0; --n) node = node->next_;
  return node;
}

tree* child_at(const tree* node, int32_t n) { return node == nullptr ? nullptr : node->child_at(n); }

tree* node_at(const tree* root, std::initializer_list<int32_t> path) {
  return node_at(root, std::span<const int32_t>(path.begin(), path.size()));
}

tree* node_at(const tree* root, std::span<const int32_t> path) {
  const tree* node = root;
  // Path {1, 0} takes the root's second child, then its first; an empty path gives the root
  // itself.
  for (int32_t n : path) node = child_at(node, n);
  return const_cast<tree*>(node);
}

tree_value_type value_type_of(const tree* node) { return node == nullptr ? nt_empty : node->value_type(); }

std::u16string_view value_text_of(const tree* node) {
  return node == nullptr ? std::u16string_view() : node->value_text();
}

}  // namespace idscout

#include "tree/tree.h"

#include <utility>

namespace idscout {

tree::tree(std::u16string value, tree_value_type type, tree* parent)
    : value_(std::move(value)), type_(type), parent_(parent) {
  if (parent_ == nullptr) return;
  ++parent_->num_children_;
  prev_ = parent_->last_;
  if (prev_ != nullptr) {
    prev_->next_ = this;
    index_in_parent_ = prev_->index_in_parent_ + 1;
  } else {
    parent_->first_ = this;
  }
  parent_->last_ = this;
}

tree::~tree() {
  // Post-order walk down the last children: every node deleted here is a leaf,
  // so its own destructor does no more than unlink it.
  tree* node = this;
  while (true) {
    if (node->last_ != nullptr) {
      node = node->last_;
    } else if (node == this) {
      break;
    } else {
      tree* up = node->parent_;
      delete node;
      node = up;
    }
  }
  unlink();
}

void tree::unlink() {
  if (prev_ != nullptr) prev_->next_ = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  if (parent_ != nullptr) {
    if (parent_->first_ == this) parent_->first_ = next_;
    if (parent_->last_ == this) parent_->last_ = prev_;
    --parent_->num_children_;
  }
  parent_ = prev_ = next_ = nullptr;
}

tree* tree::append_child(std::u16string value, tree_value_type type) {
  return new tree(std::move(value), type, this);
}

tree* tree::child_at(int32_t n) const {
  if (n < 0) return nullptr;
  tree* node = first_;
  for (; node != nullptr && n > 0; --n) node = node->next_;
  return node;
}

tree* child_at(const tree* node, int32_t n) { return node == nullptr ? nullptr : node->child_at(n); }

tree* node_at(const tree* root, std::initializer_list<int32_t> path) {
  const tree* node = root;
  for (int32_t n : path) node = child_at(node, n);
  return const_cast<tree*>(node);
}

tree_value_type value_type_of(const tree* node) { return node == nullptr ? nt_empty : node->value_type(); }

const std::u16string& value_text_of(const tree* node) {
  static const std::u16string kEmpty;
  return node == nullptr ? kEmpty : node->value_text();
}

}  // namespace idscout

// A parsed XML document laid out flat, in document order, once after
// parsing. The reader looks up children, texts and descendants many times per
// note; walking an array of small records in place is several times faster
// than stepping through the XML library's own nodes one call at a time.
//
// A `Node` is a handle into the tree with the few operations the reader
// needs, named as the XML library names them. Element names come with their
// local name (the part after a namespace prefix) worked out once. Attributes
// are read through the library's node, which each record keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace import::musicxml {

// One node of the tree. The node's descendants are the records right after
// it, up to `end`; its first child, when it has one, is the next record.
// Kept to 32 bytes: a large score has a few hundred thousand nodes.
struct TreeRecord {
  // `local` of a prefix too long to note: the local name is looked up.
  static constexpr std::uint16_t kFarLocal = 0xFFFF;

  const char* text = "";                  // an element's name, a text node's value
  pugi::xml_node_struct* node = nullptr;  // the library's node
  std::uint32_t size = 0;                 // of `text`
  std::uint32_t next = 0;                 // the next sibling's index, 0 for none
  std::uint32_t end = 0;                  // one past the last descendant's index
  std::uint16_t local = 0;                // where an element's local name starts in `text`
  std::uint8_t type = pugi::node_null;    // a pugi::xml_node_type
};

class Node {
 public:
  Node() = default;
  Node(const TreeRecord* records, std::uint32_t index) : records_(records), index_(index) {}

  explicit operator bool() const { return records_ != nullptr; }
  friend bool operator==(const Node& a, const Node& b) { return a.records_ == b.records_ && a.index_ == b.index_; }

  pugi::xml_node_type type() const {
    return records_ ? static_cast<pugi::xml_node_type>(record().type) : pugi::node_null;
  }
  // An element's name as written ("mx:note"), else empty.
  std::string_view name() const { return is_element() ? text() : std::string_view(); }
  // The name without its namespace prefix ("note").
  std::string_view local_name() const {
    if (!is_element()) return {};
    if (record().local != TreeRecord::kFarLocal) return text().substr(record().local);
    return text().substr(text().find(':') + 1);
  }
  // A text or CDATA node's value, else empty.
  std::string_view value() const {
    return type() == pugi::node_pcdata || type() == pugi::node_cdata ? text() : std::string_view();
  }

  Node first_child() const {
    if (!records_ || record().end == index_ + 1) return {};
    return {records_, index_ + 1};
  }
  Node next_sibling() const {
    if (!records_ || record().next == 0) return {};
    return {records_, record().next};
  }
  pugi::xml_attribute first_attribute() const { return xml().first_attribute(); }
  pugi::xml_node xml() const { return records_ ? pugi::xml_node(record().node) : pugi::xml_node(); }

  // Calls `visit` for every element below this node (not the node itself),
  // in document order. `visit` returns false to stop.
  template <class F>
  void for_each_descendant(F&& visit) const {
    if (!records_) return;
    for (std::uint32_t i = index_ + 1; i < record().end; ++i) {
      if (records_[i].type == pugi::node_element && !visit(Node(records_, i))) return;
    }
  }

 private:
  const TreeRecord& record() const { return records_[index_]; }
  bool is_element() const { return type() == pugi::node_element; }
  std::string_view text() const { return {record().text, record().size}; }

  const TreeRecord* records_ = nullptr;
  std::uint32_t index_ = 0;
};

class Tree {
 public:
  // The tree of `root` and everything below it; none when more than `limit`
  // nodes lie below it. `expected` nodes are made room for at once.
  static std::optional<Tree> make(const pugi::xml_node& root, std::size_t limit, std::size_t expected = 0);

  // The nodes below the root.
  std::size_t size() const { return records_.size() - 1; }
  Node root() const { return {records_.data(), 0}; }
  // The root's first child element.
  Node document_element() const;

 private:
  std::vector<TreeRecord> records_;
};

}  // namespace import::musicxml

// A parsed XML document's elements laid out flat, in document order, once
// after parsing. The reader looks up children, texts and descendants many
// times per note; walking a compact array in place is several times faster
// than stepping through the XML library's own nodes one call at a time.
//
// Only elements (and the root) get records. What the reader needs of the
// other nodes is kept with their element: its text, which is its first child
// node when that node is text or CDATA, joined with the text and CDATA nodes
// right after it. An element whose first child is another element, a comment
// or a processing instruction has no text. Attributes are read through the
// library's node, which each record keeps.
//
// A `Node` is a handle into the tree with the few operations the reader
// needs, named as the XML library names them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace import::musicxml {

// One element. Its descendants are the records right after it, up to `end`;
// its first child element, when it has one, is the next record.
struct TreeRecord {
  // `local` of a prefix too long to note: the local name is looked up.
  static constexpr std::uint16_t kFarLocal = 0xFFFF;
  enum Text : std::uint8_t { kNoText, kOneText, kJoinedText };

  const char* name = "";
  const char* text = "";                  // the first text node's value
  pugi::xml_node_struct* node = nullptr;  // the library's node
  std::uint32_t name_size = 0;
  std::uint32_t text_size = 0;
  std::uint32_t next = 0;  // the next sibling element's index, 0 for none
  std::uint32_t end = 0;   // one past the last descendant's index
  std::uint16_t local = 0;  // where the local name starts in `name`
  std::uint8_t type = pugi::node_null;  // a pugi::xml_node_type: an element, or the root's
  Text texts = kNoText;  // more than one when text or CDATA nodes follow the first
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
  // The name as written ("mx:note"); empty for the root.
  std::string_view name() const { return records_ ? std::string_view(record().name, record().name_size) : ""; }
  // The name without its namespace prefix ("note").
  std::string_view local_name() const {
    const std::string_view full = name();
    if (!records_ || record().local != TreeRecord::kFarLocal) return full.substr(records_ ? record().local : 0);
    return full.substr(full.find(':') + 1);
  }
  // The element's text, or none.
  std::optional<std::string> text() const;

  // The first child element, the next sibling element.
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
      if (!visit(Node(records_, i))) return;
    }
  }

 private:
  const TreeRecord& record() const { return records_[index_]; }

  const TreeRecord* records_ = nullptr;
  std::uint32_t index_ = 0;
};

class Tree {
 public:
  // The tree of `root` and everything below it; none when more than `limit`
  // nodes of any kind lie below it. Room for `expected` elements is made at
  // once.
  static std::optional<Tree> make(const pugi::xml_node& root, std::size_t limit, std::size_t expected = 0);

  // The elements below the root.
  std::size_t size() const { return records_.size() - 1; }
  Node root() const { return {records_.data(), 0}; }
  // The root's first child element.
  Node document_element() const { return root().first_child(); }

 private:
  std::vector<TreeRecord> records_;
};

}  // namespace import::musicxml

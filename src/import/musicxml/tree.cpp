#include "import/musicxml/tree.h"

#include <algorithm>
#include <cstring>

namespace import::musicxml {
namespace {

static_assert(sizeof(TreeRecord) == 32);

TreeRecord record_of(const pugi::xml_node& node) {
  TreeRecord r;
  r.node = node.internal_object();
  const pugi::xml_node_type type = node.type();
  r.type = static_cast<std::uint8_t>(type);
  if (type == pugi::node_element) {
    r.text = node.name();
  } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
    r.text = node.value();
  }
  // Texts are at most the document's size, far below 4 GiB.
  r.size = static_cast<std::uint32_t>(std::strlen(r.text));
  if (type == pugi::node_element) {
    if (const void* colon = std::memchr(r.text, ':', r.size)) {
      const auto local = static_cast<std::size_t>(static_cast<const char*>(colon) - r.text + 1);
      r.local = local < TreeRecord::kFarLocal ? static_cast<std::uint16_t>(local) : TreeRecord::kFarLocal;
    }
  }
  return r;
}

}  // namespace

std::optional<Tree> Tree::make(const pugi::xml_node& root, std::size_t limit, std::size_t expected) {
  Tree tree;
  std::vector<TreeRecord>& records = tree.records_;
  records.reserve(std::min(expected, limit) + 1);
  records.push_back(record_of(root));
  // The open ancestors of the node being added, and the last child each
  // has so far (0 for none), whose `next` the following sibling fills.
  std::vector<std::uint32_t> open{0};
  std::vector<std::uint32_t> last_child{0};

  pugi::xml_node node = root.first_child();
  while (node) {
    if (records.size() > limit) return std::nullopt;
    const auto index = static_cast<std::uint32_t>(records.size());
    records.push_back(record_of(node));
    if (last_child.back() != 0) records[last_child.back()].next = index;
    last_child.back() = index;
    if (const pugi::xml_node child = node.first_child()) {
      open.push_back(index);
      last_child.push_back(0);
      node = child;
      continue;
    }
    records[index].end = index + 1;
    // Climb until a node with a next sibling, closing the ancestors left.
    while (node) {
      if (const pugi::xml_node sibling = node.next_sibling()) {
        node = sibling;
        break;
      }
      if (open.size() == 1) {
        node = pugi::xml_node();
        break;
      }
      records[open.back()].end = static_cast<std::uint32_t>(records.size());
      open.pop_back();
      last_child.pop_back();
      node = node.parent();
    }
  }
  records.front().end = static_cast<std::uint32_t>(records.size());
  return tree;
}

Node Tree::document_element() const {
  for (Node n = root().first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) return n;
  }
  return {};
}

}  // namespace import::musicxml

/*
 * Flattens a pugixml tree into one vector of records in a single depth-first walk without
 * recursion. A record is pushed when the walk reaches an element, linked from the sibling element
 * before it, and given its end when the walk leaves it. Nodes of other kinds count against the
 * limit but get no record. Names and texts stay pointers into the library's document, so that
 * document must outlive the tree and its handles.
 */
#include "import/musicxml/tree.h"

#include <algorithm>
#include <cstring>

namespace import::musicxml {
namespace {

static_assert(sizeof(TreeRecord) == 48);

bool is_text(pugi::xml_node_type type) { return type == pugi::node_pcdata || type == pugi::node_cdata; }

// Texts are at most the document's size, far below 4 GiB.
std::uint32_t length(const char* text) { return static_cast<std::uint32_t>(std::strlen(text)); }

TreeRecord record_of(const pugi::xml_node& node, pugi::xml_node_type type) {
  TreeRecord r;
  r.node = node.internal_object();
  r.type = static_cast<std::uint8_t>(type);
  if (type != pugi::node_element) return r;
  r.name = node.name();
  r.name_size = length(r.name);
  if (const void* colon = std::memchr(r.name, ':', r.name_size)) {
    const auto local = static_cast<std::size_t>(static_cast<const char*>(colon) - r.name + 1);
    // One past the colon: in "mx:note" the colon is at 2, so the local name starts at 3. An offset
    // of 0xFFFF or more is stored as the marker, which makes local_name search for the colon
    // again.
    r.local = local < TreeRecord::kFarLocal ? static_cast<std::uint16_t>(local) : TreeRecord::kFarLocal;
  }
  return r;
}

// Notes the element's text from its first child.
void note_text(TreeRecord& r, const pugi::xml_node& first) {
  if (!is_text(first.type())) return;
  r.text = first.value();
  r.text_size = length(r.text);
  const pugi::xml_node second = first.next_sibling();
  r.texts = second && is_text(second.type()) ? TreeRecord::kJoinedText : TreeRecord::kOneText;
}

}  // namespace

std::optional<std::string> Node::text() const {
  if (!records_ || record().texts == TreeRecord::kNoText) return std::nullopt;
  std::string text(record().text, record().text_size);
  if (record().texts == TreeRecord::kJoinedText) {
    // The first node's value is already in the string, so joining starts at its sibling. It ends
    // at the first node that is not text or CDATA, so text after a child element is left out.
    for (pugi::xml_node n = xml().first_child().next_sibling(); n && is_text(n.type()); n = n.next_sibling()) {
      text += n.value();
    }
  }
  return text;
}

std::optional<Tree> Tree::make(const pugi::xml_node& root, std::size_t limit, std::size_t expected) {
  Tree tree;
  std::vector<TreeRecord>& records = tree.records_;
  records.reserve(std::min(expected, limit) + 1);
  records.push_back(record_of(root, root.type()));
  // The open elements around the node being read, and the last child
  // element each has so far (0 for none), whose `next` the following
  // sibling element fills.
  std::vector<std::uint32_t> open{0};
  std::vector<std::uint32_t> last_child{0};

  std::size_t count = 0;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (++count > limit) return std::nullopt;
    const pugi::xml_node_type type = node.type();
    if (type == pugi::node_element) {
      const auto index = static_cast<std::uint32_t>(records.size());
      records.push_back(record_of(node, type));
      // Index 0 is the root, which is nobody's sibling, so 0 can stand for "none" here.
      if (last_child.back() != 0) records[last_child.back()].next = index;
      last_child.back() = index;
      if (const pugi::xml_node child = node.first_child()) {
        note_text(records.back(), child);
        open.push_back(index);
        last_child.push_back(0);
        node = child;
        continue;
      }
      records[index].end = index + 1;
    }
    // Climb until a node with a next sibling, closing the elements left.
    while (node) {
      if (const pugi::xml_node sibling = node.next_sibling()) {
        node = sibling;
        break;
      }
      // The node at hand is a child of the root. Climbing further would leave the subtree and go
      // on to the root's own siblings.
      if (open.size() == 1) {
        node = pugi::xml_node();
        break;
      }
      // With the root at 0, A at 1 and its only child B at 2, leaving A finds three records and
      // sets its end to 3.
      records[open.back()].end = static_cast<std::uint32_t>(records.size());
      open.pop_back();
      last_child.pop_back();
      node = node.parent();
    }
  }
  records.front().end = static_cast<std::uint32_t>(records.size());
  return tree;
}

}  // namespace import::musicxml

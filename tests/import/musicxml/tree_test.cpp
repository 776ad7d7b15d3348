/*
 * Compares the flat element tree with the pugixml document it is built from. Two recursive
 * writers, one following pugixml's links and one the tree's, produce the same notation, so a
 * difference in names, text or nesting shows up as a string mismatch. The remaining tests cover
 * name prefixes, attributes, descendant walks, null nodes and the node limit.
 */
#include "import/musicxml/tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/musicxml/helpers.h"

namespace {

using import::musicxml::Node;
using import::musicxml::Tree;

bool is_text(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Every element's name and text, and the shape, as "(" and ")" around child
// elements, from pugixml's own links.
void describe_xml(const pugi::xml_node& node, std::string& out) {
  // The document node has an empty name, so the text for <a/> is "<>(<a>)".
  out += std::string("<") + node.name() + ">";
  // Only the run of text and CDATA before the first other child counts:
  // <b>1<![CDATA[2]]>3<c/>4</b> gives '123', and the 4 after c is left out.
  if (pugi::xml_node t = node.first_child(); t && is_text(t)) {
    out += "'";
    for (; t && is_text(t); t = t.next_sibling()) out += t.value();
    out += "'";
  }
  // Gathered apart so that parentheses are written only when there is a child element.
  std::string children;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) describe_xml(c, children);
  }
  if (!children.empty()) out += "(" + children + ")";
}

// The same from the flat tree.
void describe_tree(const Node& node, std::string& out) {
  out += "<" + std::string(node.name()) + ">";
  if (const auto text = node.text()) out += "'" + *text + "'";
  // A leaf ends here without "()", as in describe_xml.
  if (!node.first_child()) return;
  out += "(";
  for (Node c = node.first_child(); c; c = c.next_sibling()) {
    EXPECT_EQ(c.type(), pugi::node_element);
    describe_tree(c, out);
  }
  out += ")";
}

// Uses the reader's own parse options, since they decide which nodes exist for the tree to skip or
// count.
pugi::xml_parse_result parse(pugi::xml_document& doc, std::string_view xml) {
  return doc.load_buffer(xml.data(), xml.size(), import::musicxml::kParseOptions, pugi::encoding_utf8);
}

TEST(MusicXmlTree, MatchesTheParsedDocument) {
  const char* const documents[] = {
      "<a/>",
      "<?xml version='1.0'?><!-- c --><a>x<b/>y<![CDATA[z]]><?pi v?></a><!-- after -->",
      "<a><b><c><d/></c></b><e>t</e><f><g/><h>  </h></f></a>",
      "<mx:score xmlns:mx='urn:x'><mx:part><mx:measure number='1'><mx:note/></mx:measure></mx:part></mx:score>",
      "<a>\n  <b>\n    <c>1</c>\n  </b>\n  <d/>\n</a>\n",
      "<a><b>1<![CDATA[2]]>3<c/>4</b><d><!-- c -->5</d><e><?p?>6</e><f>7<!-- c -->8</f><g></g></a>",
  };
  for (const char* xml : documents) {
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, xml)) << xml;
    const auto tree = Tree::make(doc, 1000);
    ASSERT_TRUE(tree) << xml;
    std::string expected, actual;
    // Both writers start at the document node rather than at the outermost element, so the empty
    // name leads both strings.
    describe_xml(doc, expected);
    describe_tree(tree->root(), actual);
    EXPECT_EQ(actual, expected) << xml;
    EXPECT_EQ(tree->document_element().xml(), doc.document_element()) << xml;
  }
}

TEST(MusicXmlTree, NamesDescendantsAndAttributes) {
  pugi::xml_document doc;
  ASSERT_TRUE(parse(doc, "<mx:a xmlns:mx='urn:x' k='v'><b><mx:c/>t</b><d/></mx:a>"));
  const auto tree = Tree::make(doc, 1000);
  ASSERT_TRUE(tree);
  const Node a = tree->document_element();
  EXPECT_EQ(a.name(), "mx:a");
  EXPECT_EQ(a.local_name(), "a");
  EXPECT_EQ(a.text(), std::nullopt);
  // The t in b comes after the element c, so it is not b's text.
  EXPECT_EQ(a.first_child().text(), std::nullopt);
  EXPECT_EQ(a.first_child().first_child().next_sibling(), Node());
  // The namespace declaration is an ordinary attribute here and comes first, which makes k the
  // second.
  EXPECT_STREQ(a.first_attribute().next_attribute().value(), "v");
  std::vector<std::string> below;
  // The walk gives document order and leaves out a itself; returning true lets it go on.
  a.for_each_descendant([&](const Node& e) {
    below.emplace_back(e.local_name());
    return true;
  });
  EXPECT_EQ(below, (std::vector<std::string>{"b", "c", "d"}));
  below.clear();
  // Below b there is only c, so neither b nor its sibling d may turn up.
  a.first_child().for_each_descendant([&](const Node& e) {
    below.emplace_back(e.local_name());
    return false;
  });
  EXPECT_EQ(below, (std::vector<std::string>{"c"}));
  // A default Node belongs to no document and still answers these calls.
  EXPECT_FALSE(Node().first_child());
  EXPECT_EQ(Node().type(), pugi::node_null);
}

TEST(MusicXmlTree, RefusesMoreNodesThanTheLimit) {
  pugi::xml_document doc;
  ASSERT_TRUE(parse(doc, "<a><b/>t<!-- c --><c/></a>"));  // five nodes below the document, three elements
  // The limit is inclusive and also counts text and comments, while size() counts elements only.
  EXPECT_EQ(Tree::make(doc, 5)->size(), 3u);
  EXPECT_FALSE(Tree::make(doc, 4));
}

}  // namespace

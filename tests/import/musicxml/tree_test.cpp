#include "import/musicxml/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/musicxml/helpers.h"

namespace {

using import::musicxml::Node;
using import::musicxml::Tree;

// Every node's type, name and value, and the shape, as "(" and ")" around
// children, from pugixml's own links.
void describe_xml(const pugi::xml_node& node, std::string& out) {
  out += std::to_string(node.type());
  if (node.type() == pugi::node_element) out += std::string("<") + node.name() + ">";
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += std::string("'") + node.value() + "'";
  if (!node.first_child()) return;
  out += "(";
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) describe_xml(c, out);
  out += ")";
}

// The same from the flat tree.
void describe_tree(const Node& node, std::string& out) {
  out += std::to_string(node.type());
  if (node.type() == pugi::node_element) out += "<" + std::string(node.name()) + ">";
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    out += "'" + std::string(node.value()) + "'";
  }
  if (!node.first_child()) return;
  out += "(";
  for (Node c = node.first_child(); c; c = c.next_sibling()) describe_tree(c, out);
  out += ")";
}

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
  };
  for (const char* xml : documents) {
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, xml)) << xml;
    const auto tree = Tree::make(doc, 1000);
    ASSERT_TRUE(tree) << xml;
    std::string expected, actual;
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
  EXPECT_EQ(a.value(), "");
  EXPECT_STREQ(a.first_attribute().next_attribute().value(), "v");
  std::vector<std::string> below;
  a.for_each_descendant([&](const Node& e) {
    below.emplace_back(e.local_name());
    return true;
  });
  EXPECT_EQ(below, (std::vector<std::string>{"b", "c", "d"}));
  below.clear();
  a.first_child().for_each_descendant([&](const Node& e) {
    below.emplace_back(e.local_name());
    return false;
  });
  EXPECT_EQ(below, (std::vector<std::string>{"c"}));
  EXPECT_FALSE(Node().first_child());
  EXPECT_EQ(Node().type(), pugi::node_null);
}

TEST(MusicXmlTree, RefusesMoreNodesThanTheLimit) {
  pugi::xml_document doc;
  ASSERT_TRUE(parse(doc, "<a><b/>t<c/></a>"));  // four nodes below the document
  EXPECT_EQ(Tree::make(doc, 4)->size(), 4u);
  EXPECT_FALSE(Tree::make(doc, 3));
}

}  // namespace

// Small MusicXML measures for the reader's tests: builders for notes and a
// one-line description of what a bar holds.
#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "import/musicxml/helpers.h"
#include "import/musicxml/measure.h"

namespace musicxml_test {

// <note> with a pitch (step and octave), a duration and more children.
inline std::string note(std::string_view step, int octave, std::string_view duration, std::string_view more = "") {
  // The arguments go into the XML unescaped, so more can hold ready-made child elements; they land
  // after the duration.
  return "<note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
         "</octave></pitch><duration>" + std::string(duration) + "</duration>" + std::string(more) + "</note>";
}
inline std::string chord_note(std::string_view step, int octave, std::string_view duration,
                              std::string_view more = "") {
  // note() puts more last, so the chord element comes after the duration and before the caller's
  // own children.
  return note(step, octave, duration, "<chord/>" + std::string(more));
}
inline std::string rest(std::string_view duration, std::string_view more = "", std::string_view rest_attrs = "") {
  // rest_attrs is joined straight to the tag name, so it must begin with a space: " measure='yes'"
  // gives <rest measure='yes'/>.
  return "<note><rest" + std::string(rest_attrs) + "/><duration>" + std::string(duration) + "</duration>" +
         std::string(more) + "</note>";
}
inline std::string backup(std::string_view d) { return "<backup><duration>" + std::string(d) + "</duration></backup>"; }
inline std::string forward(std::string_view d) {
  return "<forward><duration>" + std::string(d) + "</duration></forward>";
}
inline std::string divisions(std::string_view d) {
  return "<attributes><divisions>" + std::string(d) + "</divisions></attributes>";
}

// Parses one element; the document and its tree stay alive with the holder.
struct Parsed {
  // Declared before tree, so it is destroyed after the tree built from it.
  pugi::xml_document doc;
  std::optional<import::musicxml::Tree> tree;
  import::musicxml::Node root;
  explicit Parsed(std::string_view xml) {
    // load_buffer copies the text, so the string behind xml need not outlive the constructor.
    const auto r = doc.load_buffer(xml.data(), xml.size(), import::musicxml::kParseOptions, pugi::encoding_utf8);
    // When parsing or the node limit fails, tree stays empty and root stays a null Node.
    if (r) tree = import::musicxml::Tree::make(doc, 1'000'000);
    if (tree) root = tree->document_element();
  }
};

// "N60@0/quarter~( 'la' !mf ^accent s1v2" per note, "R@0/half" per rest,
// then bar marks: "|:", ":|", "E1", "[label]", "||", "?" per review flag.
inline std::string describe(const model::Bar& bar) {
  std::string out;
  // Puts a space between items but not in front of the first, so an empty bar gives an empty
  // string.
  auto sep = [&] {
    if (!out.empty()) out += ' ';
  };
  for (const auto& n : bar.notation.notes) {
    sep();
    out += "N" + std::to_string(n.pitch) + "@" + std::to_string(n.start) + "/" + std::string(n.duration.name());
    // The marks of one note follow each other without spaces: a tied note with a lyric reads
    // N60@0/quarter~'la'.
    if (n.tie) out += "~";
    if (n.slur) out += "(";
    if (!std::string_view(n.lyric).empty()) out += "'" + std::string(std::string_view(n.lyric)) + "'";
    if (!std::string_view(n.dynamic).empty()) out += "!" + std::string(std::string_view(n.dynamic));
    if (!std::string_view(n.articulation).empty()) out += "^" + std::string(std::string_view(n.articulation));
    // Both numbers appear as soon as one is nonzero: staff 0 with voice 1 gives s0v1.
    if (n.staff != 0 || n.voice != 0) out += "s" + std::to_string(n.staff) + "v" + std::to_string(n.voice);
  }
  // Rests come after all the notes whatever their start, so the text is not in time order.
  for (const auto& r : bar.notation.rests) {
    sep();
    out += "R@" + std::to_string(r.start) + "/" + std::string(r.duration.name());
    if (r.staff != 0 || r.voice != 0) out += "s" + std::to_string(r.staff) + "v" + std::to_string(r.voice);
  }
  // The comma keeps separator and mark in one statement, so both depend on the condition.
  if (bar.notation.repeatStart) sep(), out += "|:";
  if (bar.notation.repeatEnd) sep(), out += ":|";
  if (bar.notation.ending) sep(), out += "E" + std::to_string(*bar.notation.ending);
  if (!bar.section.empty()) sep(), out += "[" + bar.section + "]";
  if (bar.barline == model::Barline::Double) sep(), out += "||";
  // The wording of a flag is not shown; a test of it must read bar.notation.review.
  for (std::size_t i = 0; i < bar.notation.review.size(); ++i) sep(), out += "?";
  return out;
}

}  // namespace musicxml_test

/*
 * Turns the JSON text of a splitter manifest into a Book, using one table of keyed setters for
 * each record type. Book::from_json_bytes hands the whole text to the document reader with the
 * Book table; that table's "scores" entry calls Excerpt::from_json_bytes, which walks the array
 * and reads each element with the Excerpt table. The nested setters advance the same reader, so
 * each must consume exactly its own value. An error in a nested list is passed up instead of a
 * partly filled list. The splitter script's text is handed out here as well.
 */
#include "import/book.h"

#include "import/split_book_script.h"

namespace import {
namespace {

constexpr json::TextField<Excerpt> kExcerptFields[] = {
    {"title", json::kRequired, [](json::Reader& r, Excerpt& e) { return json::read_into(r, e.title); }},
    {"file", json::kRequired, [](json::Reader& r, Excerpt& e) { return json::read_into(r, e.file); }},
    {"review", json::kRequired, [](json::Reader& r, Excerpt& e) { return json::read_into(r, e.review); }},
    {"recognize", json::kRequired, [](json::Reader& r, Excerpt& e) { return json::read_into(r, e.recognize); }},
    {"pages", json::kRequired,
     [](json::Reader& r, Excerpt& e) -> std::expected<void, json::Error> {
       auto list = json::u32_list_from_bytes(r);
       if (!list) return std::unexpected(std::move(list.error()));
       e.pages = std::move(*list);
       return {};
     }},
};

// The two optional keys may be absent: the Book then keeps its defaults, 0 pages and no hash. A
// page count of 0 parses here, but check_pages refuses it for a book.
constexpr json::TextField<Book> kBookFields[] = {
    {"book", json::kRequired, [](json::Reader& r, Book& b) { return json::read_into(r, b.book); }},
    {"scores", json::kRequired,
     [](json::Reader& r, Book& b) -> std::expected<void, json::Error> {
       auto list = Excerpt::from_json_bytes(r);
       if (!list) return std::unexpected(std::move(list.error()));
       b.scores = std::move(*list);
       return {};
     }},
    {"page_count", json::kOptional, [](json::Reader& r, Book& b) { return json::read_into(r, b.page_count); }},
    {"source_sha256", json::kOptional, [](json::Reader& r, Book& b) { return json::read_into(r, b.source_sha256); }},
};

}  // namespace

json::TextRead<std::vector<Excerpt>> Excerpt::from_json_bytes(json::Reader& reader) {
  if (reader.peek() != json::Reader::Next::Array) return std::unexpected(json::type_error(reader, "a sequence"));
  if (auto b = reader.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<Excerpt> out;
  for (;;) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // A new record for each element keeps the values of one excerpt from reaching the next.
    Excerpt excerpt;
    if (auto r = json::read_text_record(reader, "struct Excerpt", kExcerptFields, excerpt); !r) {
      return std::unexpected(std::move(r.error()));
    }
    out.push_back(std::move(excerpt));
  }
  return out;
}

std::expected<Book, json::Error> Book::from_json_bytes(std::string_view bytes) {
  return json::read_text_document(bytes, "struct Book", kBookFields);
}

std::string_view split_book_script() { return kSplitBookScript; }

}  // namespace import

// Any bytes as a reply of the publishing service or of the links procedure:
// the readers never crash, and a link they accept, once in the links file,
// reads back as itself exactly when its id and removal key are well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/read.h"
#include "share/links.h"
#include "share/pending_scores.h"

namespace {

void round_trip(const share::Link& link) {
  const bool kept = share::is_link_id(link.id) && share::is_link_secret(link.secret);
  const auto back = share::read_links(share::links_file_text({link}));
  if (kept ? back != std::vector<share::Link>{link} : !back.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto link = share::read_link_object(text)) round_trip(*link);
  if (auto value = json::parse(text)) {
    if (auto links = share::links_of_value(*value)) {
      for (const share::Link& link : *links) round_trip(link);
    }
  }
  return 0;
}

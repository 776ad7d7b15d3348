#include "import/musicxml/harmony.h"

namespace import::musicxml {

std::expected<void, std::string> read_harmony(const pugi::xml_node&, std::int64_t, std::uint32_t,
                                              const std::optional<Decimal>&, ChordMap&, std::vector<std::string>&) {
  return std::unexpected(std::string("Chord symbols cannot be read yet."));
}

}  // namespace import::musicxml

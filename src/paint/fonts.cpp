/*
 * Looks up a font face's name, file bytes and licence text from its enum value. The embedded files
 * arrive as pairs of extern "C" symbols, an array and its size, which two helpers wrap as a span
 * or a string view without copying. UISymbols has no embedded array: its bytes come from
 * ui_symbols_font() and its licence is empty.
 */
#include "paint/fonts.h"

#include <array>
#include <cassert>
#include <cstddef>

// Defined by the generated embedded_fonts.cpp: each file's bytes and size.
#define VARNOK_EMBEDDED(name)                              \
  extern "C" const std::uint8_t varnok_embedded_##name[]; \
  extern "C" const std::uint64_t varnok_embedded_##name##_size;
// Each argument is pasted into two symbol names, so ubuntu_light declares
// varnok_embedded_ubuntu_light and varnok_embedded_ubuntu_light_size. A name without a definition
// shows up only at link time.
VARNOK_EMBEDDED(ubuntu_light)
VARNOK_EMBEDDED(ubuntu_mono)
VARNOK_EMBEDDED(ubuntu_licence)
VARNOK_EMBEDDED(musejazz)
VARNOK_EMBEDDED(musejazz_licence)
VARNOK_EMBEDDED(petaluma_text)
VARNOK_EMBEDDED(petaluma_text_licence)
VARNOK_EMBEDDED(petaluma_music)
VARNOK_EMBEDDED(petaluma_music_licence)
#undef VARNOK_EMBEDDED

namespace paint {

namespace {

std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::uint64_t size) {
  return {data, static_cast<std::size_t>(size)};
}

// The length comes from the size symbol, so the view need not end in a zero byte and must not be
// used as a C string.
std::string_view text(const std::uint8_t* data, std::uint64_t size) {
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

}  // namespace

std::string_view FontFace::name() const {
  // Indexed by the enum value, so the order must follow FontFace::Value.
  static constexpr std::array<std::string_view, kCount> kNames = {
      "Ubuntu-Light", "MuseJazz", "Petaluma", "PetalumaMusic", "UISymbols", "UbuntuMono"};
  assert(value < kCount && "font face out of range");
  return kNames[value];
}

std::span<const std::uint8_t> font_data(FontFace face) {
  // With no default case, a compiler that checks enum switches can report an enumerator left out
  // here.
  switch (face.value) {
    case FontFace::UbuntuLight: return bytes(varnok_embedded_ubuntu_light, varnok_embedded_ubuntu_light_size);
    case FontFace::UbuntuMono: return bytes(varnok_embedded_ubuntu_mono, varnok_embedded_ubuntu_mono_size);
    case FontFace::MuseJazz: return bytes(varnok_embedded_musejazz, varnok_embedded_musejazz_size);
    case FontFace::Petaluma: return bytes(varnok_embedded_petaluma_text, varnok_embedded_petaluma_text_size);
    case FontFace::PetalumaMusic: return bytes(varnok_embedded_petaluma_music, varnok_embedded_petaluma_music_size);
    case FontFace::UISymbols: return ui_symbols_font();
  }
  assert(false && "font face out of range");
  return {};
}

std::string_view font_licence(FontFace face) {
  switch (face.value) {
    case FontFace::UbuntuLight:
    case FontFace::UbuntuMono: return text(varnok_embedded_ubuntu_licence, varnok_embedded_ubuntu_licence_size);
    case FontFace::MuseJazz: return text(varnok_embedded_musejazz_licence, varnok_embedded_musejazz_licence_size);
    case FontFace::Petaluma:
      return text(varnok_embedded_petaluma_text_licence, varnok_embedded_petaluma_text_licence_size);
    case FontFace::PetalumaMusic:
      return text(varnok_embedded_petaluma_music_licence, varnok_embedded_petaluma_music_licence_size);
    case FontFace::UISymbols: return {};
  }
  assert(false && "font face out of range");
  return {};
}

}  // namespace paint

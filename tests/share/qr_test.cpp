// QR codes of link addresses: read back by an independent decoder, the
// smallest version at level M, the encoder's errors as text, and the module
// size the dialog draws them at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "share/qr.h"
#include "share/share_dialog.h"
#include "support/scratch_dir.h"

namespace share {
namespace {

const std::string kAddress = "https://varnok.app/varnok/" + std::string("0123456789abcdef0123456789abcdef");

// The code as a plain PBM image, 4 pixels a module, with its quiet zone.
void write_pbm(const QrCode& code, const std::filesystem::path& path) {
  constexpr std::uint32_t kScale = 4, kQuiet = 4;
  const std::uint32_t side = (code.size + 2 * kQuiet) * kScale;
  std::ofstream out(path);
  out << "P1\n" << side << ' ' << side << '\n';
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      const std::int64_t x = std::int64_t(px / kScale) - kQuiet, y = std::int64_t(py / kScale) - kQuiet;
      const bool dark = x >= 0 && y >= 0 && x < code.size && y < code.size && code.dark(x, y);
      out << (dark ? '1' : '0') << (px + 1 == side ? '\n' : ' ');
    }
  }
}

std::string decode(const std::filesystem::path& image) {
  FILE* pipe = ::popen(("zbarimg --quiet --raw " + image.string() + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "(zbarimg did not start)";
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(QrCodes, ADecoderReadsTheAddressBack) {
  test_support::ScratchDir dir;
  for (const std::string& text : {kAddress, std::string("https://example.test/varnok/") + std::string(32, 'f')}) {
    auto code = encode_qr(text);
    ASSERT_TRUE(code) << text;
    write_pbm(*code, dir / "code.pbm");
    EXPECT_EQ(decode(dir / "code.pbm"), text);
  }
}

TEST(QrCodes, TheSmallestVersionAtLevelM) {
  // Level M holds 14 bytes in version 1, 26 in version 2, 42 in 3 and 62 in 4
  // (fewer still when the text is all digits or capitals, which pack denser).
  const struct {
    std::size_t bytes;
    std::uint32_t size;
  } cases[] = {{14, 21}, {15, 25}, {42, 29}, {43, 33}, {kAddress.size(), 33}};
  for (const auto& c : cases) {
    const std::string text = c.bytes == kAddress.size() ? kAddress : std::string(c.bytes, 'x');
    auto code = encode_qr(text);
    ASSERT_TRUE(code) << c.bytes;
    EXPECT_EQ(code->size, c.size) << c.bytes;
    EXPECT_EQ(code->modules.size(), std::size_t(c.size) * c.size);
  }
}

TEST(QrCodes, ErrorsAndTheirTexts) {
  // Version 40 at level M holds 2,331 bytes.
  EXPECT_TRUE(encode_qr(std::string(2331, 'x')));
  auto too_long = encode_qr(std::string(2332, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(qr_error_text(too_long.error()), "data too long");
  const struct {
    QrError error;
    std::string_view text;
  } texts[] = {{QrError::DataTooLong, "data too long"},
               {QrError::InvalidVersion, "invalid version"},
               {QrError::UnsupportedCharacterSet, "unsupported character set"},
               {QrError::InvalidEciDesignator, "invalid ECI designator"},
               {QrError::InvalidCharacter, "invalid character"}};
  for (const auto& t : texts) EXPECT_EQ(qr_error_text(t.error), t.text);
}

TEST(QrCodes, ModuleSizeFitsTheWidthUpTo220Points) {
  const struct {
    std::uint32_t modules;
    float available, size;
  } cases[] = {{25, 400, 6}, {25, 20, 1}, {25, 220, 6}, {33, 220, 5}, {21, 58, 2}, {21, 57.9f, 1}, {177, 300, 1}};
  for (const auto& c : cases) EXPECT_EQ(qr_module_size(c.modules, c.available), c.size) << c.modules << " " << c.available;
}

}  // namespace
}  // namespace share

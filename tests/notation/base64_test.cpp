/*
 * Checks the base64 encoder, decoder and length check against an outside reference and against
 * malformed text. Encoding is compared with the output of the coreutils base64 program, and the
 * result is decoded back to the original bytes. The remaining tests feed bad text to check and
 * decode and require both to refuse the same inputs. check yields the decoded length, so it can be
 * compared directly with the source size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "notation/base64.h"

namespace {

namespace base64 = notation::base64;

// Returns what the base64 program prints for these bytes, passing them through a temporary file.
// -w0 turns off line wrapping, so the output can be compared as one string.
std::string coreutils_base64(const std::string& bytes) {
  // A writable array, because mkstemp replaces the six X characters in place.
  char path[] = "/tmp/varnok-base64-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  {
    // The inner scope closes the stream, and so flushes it, before the program reads the file.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string out;
  if (FILE* p = popen((std::string("base64 -w0 ") + path).c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  close(fd);
  std::remove(path);
  return out;
}

TEST(Base64, EncodesLikeCoreutilsAndDecodesBack) {
  // A fixed seed gives the same bytes on each run, so a failing size can be reproduced.
  std::mt19937 rng(7);
  std::vector<std::size_t> sizes;
  // Consecutive sizes cover the three remainders modulo 3, hence endings with no, one and two
  // padding characters.
  for (std::size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  for (std::size_t n : {255u, 256u, 257u, 4095u, 65537u}) sizes.push_back(n);
  for (std::size_t size : sizes) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string encoded = base64::encode(bytes);
    ASSERT_EQ(encoded, coreutils_base64(bytes)) << size;
    ASSERT_EQ(base64::check(encoded), size);
    const auto decoded = base64::decode(encoded);
    ASSERT_TRUE(decoded) << size;
    ASSERT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << size;
  }
}

// Refused forms include missing or surplus padding, whitespace, the URL-safe characters and
// non-zero leftover bits. In "Zh==" the h is 33, binary 100001, and its low four bits belong to no
// byte; they must be zero, as in "Zg==" with g = 32.
TEST(Base64, RefusesEveryNonCanonicalForm) {
  struct Case {
    const char* text;
    int length;  // -1: refused
  } cases[] = {
      {"", 0},           {"Zg==", 1},        {"Zm8=", 2},        {"Zm9v", 3},       {"Zm9vYg==", 4},
      {"Zg", -1},        {"Zg=", -1},        {"Zm8", -1},        {"Zg===", -1},     {"Zm9v====", -1},
      {"Zh==", -1},      {"Zm9=", -1},       {"Z===", -1},       {"====", -1},      {"=Zm9", -1},
      {"Zm=v", -1},      {"Zg==Zg==", -1},   {"Zm9v\n", -1},     {"Zm9\nv", -1},    {" Zm9v", -1},
      {"Zm9v ", -1},     {"Zm-v", -1},       {"Zm_v", -1},       {"Zm9v\r\n", -1},  {"Zm\x80v", -1},
      {"AAAA////++++", 9},
  };
  for (const auto& c : cases) {
    const auto length = base64::check(c.text);
    const auto decoded = base64::decode(c.text);
    // Tested before the cast below, which would turn -1 into a huge size.
    if (c.length < 0) {
      EXPECT_FALSE(length) << c.text;
      EXPECT_FALSE(decoded) << c.text;
    } else {
      EXPECT_EQ(length, static_cast<std::size_t>(c.length)) << c.text;
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(decoded->size(), static_cast<std::size_t>(c.length)) << c.text;
    }
  }
}

TEST(Base64, FaultAnywhereInALongTextIsFound) {
  const std::string valid = base64::encode(std::string(3000, 'x'));
  // 3000 bytes encode to 4000 characters without padding, so '=' is wrong at any position. The
  // last one, 3995, ends the group before the final one, just short of where padding could be
  // legal.
  for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{1999}, valid.size() - 5}) {
    std::string bad = valid;
    bad[at] = '=';
    EXPECT_FALSE(base64::check(bad)) << at;
    EXPECT_FALSE(base64::decode(bad)) << at;
  }
}

TEST(Base64, EveryByteValueAtEveryKindOfPosition) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 300 is divisible by 3, so there is no padding and there are no leftover bits: any alphabet
  // character is valid at any position, and alphabet membership alone decides the result.
  const std::string valid = base64::encode(std::string(300, '\x5a'));  // 400 characters
  // Positions inside the 64-byte blocks, in the short remainder, and in the last group.
  for (std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{200}, std::size_t{390},
                         std::size_t{396}}) {
    for (int b = 0; b < 256; ++b) {
      std::string text = valid;
      text[at] = static_cast<char>(b);
      const bool in_alphabet = alphabet.find(static_cast<char>(b)) != std::string::npos;
      EXPECT_EQ(base64::check(text).has_value(), in_alphabet) << at << " " << b;
      EXPECT_EQ(base64::decode(text).has_value(), in_alphabet) << at << " " << b;
    }
  }
}

}  // namespace

// Validating and decoding the largest source a chart may hold (64 MiB, as
// 89,478,488 Base64 characters) with our strict codec, beside OpenSSL's
// EVP_DecodeBlock on the same text. OpenSSL has no check without decoding,
// so its decoder is the yardstick for both.
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "notation/base64.h"
#include "notation/score_settings.h"
#include "support/compare.h"

namespace {

const std::string& source_text() {
  static const std::string text = [] {
    const std::size_t size = bench::smoke() ? 64 * 1024 : notation::kMaxSourceBytes;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937_64 rng(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return notation::base64::encode(bytes);
  }();
  return text;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_text().size()));
}

void BM_Validate_Ours(benchmark::State& state) {
  const std::string& text = source_text();
  for (auto _ : state) {
    auto length = notation::base64::check(text);
    if (!length) state.SkipWithError("invalid");
    benchmark::DoNotOptimize(length);
  }
  set_bytes(state);
}

void BM_Decode_Ours(benchmark::State& state) {
  const std::string& text = source_text();
  std::vector<std::uint8_t> out(notation::base64::decoded_capacity(text.size()));
  for (auto _ : state) {
    auto length = notation::base64::decode_into(text, out.data());
    if (!length) state.SkipWithError("invalid");
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

void BM_OpenSsl(benchmark::State& state) {
  const std::string& text = source_text();
  std::vector<std::uint8_t> out(notation::base64::decoded_capacity(text.size()));
  for (auto _ : state) {
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) state.SkipWithError("invalid");
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

// The whole check that normalisation runs on a source first met (metadata,
// extension, Base64), through a new buffer each time; later checks of the
// same buffer are answered from its memo.
void BM_SourceCheck(benchmark::State& state) {
  notation::ScoreSource source;
  source.extension = "pdf";
  for (auto _ : state) {
    state.PauseTiming();
    source.data = notation::SharedText(source_text());
    state.ResumeTiming();
    auto r = source.check();
    if (!r) state.SkipWithError("invalid");
    benchmark::DoNotOptimize(r);
  }
  set_bytes(state);
}

void BM_SourceBytes(benchmark::State& state) {
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::SharedText(source_text());
  for (auto _ : state) {
    auto bytes = source.bytes();
    if (!bytes) state.SkipWithError("invalid");
    benchmark::DoNotOptimize(bytes);
  }
  set_bytes(state);
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("validate/ours", BM_Validate_Ours);
  bench::add("validate/openssl", BM_OpenSsl);
  bench::add("decode/ours", BM_Decode_Ours);
  bench::add("decode/openssl", BM_OpenSsl);
  bench::add("source_check/first", BM_SourceCheck);
  bench::add("source_bytes/alloc", BM_SourceBytes);
  return bench::run_and_compare(argc, argv);
}

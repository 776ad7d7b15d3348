/*
 * Feeds Git's object header and then the content into one OpenSSL SHA-1 context, so the two are
 * hashed as a single stream without being joined in memory.
 */
#include "sync/blob_id.h"

#include <openssl/evp.h>

#include <memory>

namespace library_sync {

std::optional<std::string> blob_id(std::string_view content) {
  std::string header = "blob " + std::to_string(content.size());
  // Appended on its own because a NUL inside a string literal would end the text there.
  header.push_back('\0');

  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), header.data(), header.size()) != 1 ||
      EVP_DigestUpdate(context.get(), content.data(), content.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 20) {
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(40);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    id.push_back(kHex[digest[i] >> 4]);
    id.push_back(kHex[digest[i] & 15]);
  }
  return id;
}

}  // namespace library_sync

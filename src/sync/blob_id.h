// Git object ids of blobs, computed without a repository.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace library_sync {

// The id Git gives a blob holding `content` (what `git hash-object --stdin`
// prints): the SHA-1 of "blob <length>\0" followed by the content, as 40
// lower-case hexadecimal digits. None only when the digest cannot be computed.
std::optional<std::string> blob_id(std::string_view content);

}  // namespace library_sync

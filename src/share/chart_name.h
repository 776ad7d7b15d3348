// The file name a received shared chart is stored under in the library.
#pragma once

#include <string>
#include <string_view>

namespace share {

inline constexpr std::size_t kMaxSharedTitle = 48;

// The title's letters and digits of any script, spaces, "-" and "_", in
// order, at most 48 of them, trimmed of spaces at both ends.
std::string clean_shared_title(std::string_view title);
// "{clean title} [{id}].json".
std::string shared_chart_file_name(std::string_view title, std::string_view id);

}  // namespace share

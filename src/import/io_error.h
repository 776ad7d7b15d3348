// Display texts of I/O errors.
#pragma once

#include <string>
#include <system_error>

namespace import {

// The operating system's wording of the error.
std::string io_error_text(std::error_code error);

}  // namespace import

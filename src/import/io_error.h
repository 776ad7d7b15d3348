// Display texts of I/O and JSON reader errors.
#pragma once

#include <string>
#include <system_error>

#include "json/read.h"

namespace import {

// The operating system's wording of the error.
std::string io_error_text(std::error_code error);
// The same for an errno value.
std::string io_error_text(int error);

// The reader's description followed by " at line {} column {}", or the
// description alone when the reader knows no position.
std::string json_error_text(const json::Error& error);

}  // namespace import

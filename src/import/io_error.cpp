/*
 * Fetches each message from the error itself; a bare errno is looked up in the system category.
 */
#include "import/io_error.h"

namespace import {

std::string io_error_text(std::error_code error) { return error.message(); }

std::string io_error_text(int error) { return std::system_category().message(error); }

std::string json_error_text(const json::Error& error) { return error.text(); }

}  // namespace import

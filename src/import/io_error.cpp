#include "import/io_error.h"

namespace import {

std::string io_error_text(std::error_code error) { return error.message(); }

}  // namespace import

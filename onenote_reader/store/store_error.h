#pragma once

// The parser's error: a file that is not what it claims or is damaged. Its
// text is the description the library sends back as an error result.

#include <stdexcept>
#include <string>

namespace quillet::onenote_reader {

class ParseError : public std::runtime_error {
 public:
  explicit ParseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quillet::onenote_reader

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

// A file that would take far more work than its size accounts for. It ends
// the whole read: parts of the file that skip damage let it pass unchanged.
class TooComplexError : public ParseError {
 public:
  using ParseError::ParseError;
};

}  // namespace quillet::onenote_reader

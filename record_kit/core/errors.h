#pragma once

#include <stdexcept>
#include <string>

namespace quillet {

// Every failure to read stored or received JSON derives from this, so the
// boundary of a user action can catch "the data was bad" in one place.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the wrong JSON kind, or a required value that is missing.
class JsonTypeError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

// Text that does not have the expected format (base64, say).
class JsonFormatError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

// A number outside what its field can hold.
class JsonRangeError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

// A value that is not one of an enumeration's names.
class JsonArgumentError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

// Bytes that are not JSON at all.
class JsonSyntaxError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

// A union's discriminator names none of its kinds. Carries the key and the
// union's name as well as the message, so callers can tell which union failed.
class JsonUnionError : public JsonReadError {
 public:
  JsonUnionError(std::string key, std::string className, std::string message);

  const std::string& key() const { return key_; }
  const std::string& className() const { return className_; }
  const std::string& message() const { return message_; }

 private:
  std::string key_;
  std::string className_;
  std::string message_;
};

// A value that JSON cannot hold (NaN, infinities). Writing refuses it rather
// than writing null, which would make the file unreadable later.
class JsonWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillet

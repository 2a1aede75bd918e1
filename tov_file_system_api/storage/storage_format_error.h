#pragma once

#include <record_kit/core/errors.h>

namespace quillet {

// A connection record whose URL cannot be used: not a valid URI, or one that
// carries user information. A format error, so that whoever reads stored
// records catches it with the other reading errors.
class StorageFormatError : public JsonFormatError {
 public:
  using JsonFormatError::JsonFormatError;
};

}  // namespace quillet

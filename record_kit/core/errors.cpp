/*
 * Composes the what() text from the three parts before they are moved into the fields, as bases
 * are initialised first.
 */
#include <record_kit/core/errors.h>

namespace quillet {

JsonUnionError::JsonUnionError(std::string key, std::string className, std::string message)
    : JsonReadError("Could not read " + className + " at key \"" + key + "\": " + message),
      key_(std::move(key)),
      className_(std::move(className)),
      message_(std::move(message)) {}

}  // namespace quillet

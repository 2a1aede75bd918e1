/*
 * Passes on a number from json::readDouble only if it is finite; otherwise the error names the key
 * that held it.
 */
#include <quillet_api/models/texture/finite_number.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_read.h>

#include <cmath>
#include <string>

namespace quillet {

double readFiniteNumber(const json::In& value, std::string_view key) {
  const double number = json::readDouble(value, key);
  if (!std::isfinite(number)) throw JsonRangeError("The number for \"" + std::string(key) + "\" is not finite");
  return number;
}

}  // namespace quillet

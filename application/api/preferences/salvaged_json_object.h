#pragma once

#include <record_kit/json/json_value.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// What could be read of a JSON object text that a strict parser refused: a
// damaged file of preferences, or a stored map with one bad member.
struct SalvagedJsonObject {
  // The text begins as an object; when false, nothing could be read.
  bool isObject = false;
  // The members read whole, in the order of the text (a repeated key repeats).
  std::vector<std::pair<QString, JsonValue>> members;
  // One line per thing left out, for the log.
  QStringList problems;
};

// Reads an object member by member. A member whose value holds invalid UTF-8,
// a control character, a bad escape, a number no double can hold (1e400) or a
// word that is no JSON value is left out, and so is the item of an array or
// the member of an inner object that holds it; the reading goes on after it.
// Integers beyond 64 bits read as doubles, numbers too small for a double as
// zero. Where the text stops being JSON at all (it ends early, even right
// after a number, which may have lost digits; a bracket or a comma is
// missing; nesting beyond 64 levels), what came before is kept and the rest
// is not read.
//
// With keptBytes, the members kept hold at most that much of the text: a
// member whose value would pass it is stepped over without being made, and
// left out, so that a text of any size is read in the memory of what it
// keeps.
SalvagedJsonObject salvageJsonObject(std::string_view text,
                                     std::size_t keptBytes = std::numeric_limits<std::size_t>::max());

}  // namespace quillet

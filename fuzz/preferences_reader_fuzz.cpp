// Damaged preferences files: any text is salvaged without a crash, and a
// text the strict parser reads as an object salvages to the same members
// with nothing left out. Within a budget, what is kept is what is kept
// without one, less what the budget left out.

#include <application/api/preferences/salvaged_json_object.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SalvagedJsonObject salvaged = salvageJsonObject(text);
  if (!salvaged.isObject && !salvaged.members.empty()) std::abort();
  const SalvagedJsonObject budgeted = salvageJsonObject(text, size / 3);
  std::size_t next = 0;
  for (const auto& member : budgeted.members) {
    while (next < salvaged.members.size() && !(salvaged.members[next] == member)) ++next;
    if (next == salvaged.members.size()) std::abort();
    ++next;
  }
  JsonValue strict;
  try {
    strict = JsonValue::parse(text);
  } catch (const std::exception&) {
    return 0;
  }
  if (!strict.isObject()) return 0;
  if (!salvaged.isObject || !salvaged.problems.isEmpty()) std::abort();
  // Built as the strict parser builds its objects, repeated keys included.
  const JsonValue same(JsonObject(std::vector<JsonObject::Entry>(salvaged.members.begin(), salvaged.members.end())));
  if (!(same == strict) || same.toJsonText() != strict.toJsonText()) std::abort();
  return 0;
}

// Any bytes given to the element reader give an element or a read error,
// never a crash; an element that was read writes and reads back equal.

#include <quillet_api/models/element/pad_element.h>
#include <record_kit/core/errors.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto element = quillet::PadElement::fromJsonText(text);
    const std::string written = element.toJsonText();
    const auto again = quillet::PadElement::fromJsonText(written);
    if (!(again == element) || again.toJsonText() != written) std::abort();
    (void)element.toString();
    (void)element.sources();
  } catch (const quillet::JsonReadError&) {
  }
  return 0;
}

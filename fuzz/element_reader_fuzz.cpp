// Element reader: any bytes give an element or a read error.

#include "record_round_trip.h"

#include <quillet_api/models/element/pad_element.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quillet::fuzz::readWriteRead<quillet::PadElement>(data, size);
}

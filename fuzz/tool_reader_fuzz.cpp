// Tool reader: any bytes give a tool or a read error.

#include "record_round_trip.h"

#include <quillet_api/models/tool/tool.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quillet::fuzz::readWriteRead<quillet::Tool>(data, size);
}

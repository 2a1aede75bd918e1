// Page background reader: any bytes give a background or a read error.

#include "record_round_trip.h"

#include <quillet_api/models/background/background.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quillet::fuzz::readWriteRead<quillet::Background>(data, size);
}

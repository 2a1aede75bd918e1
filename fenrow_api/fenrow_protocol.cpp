/*
 * Decodes two relay payloads: a kick reason, where a value outside 0 to 3 becomes unknown, and
 * room information, which throws when too short.
 */
#include <fenrow_api/fenrow_protocol.h>

namespace quillet {

KickReason kickReasonFromValue(int value) {
  switch (value) {
    case 0:
      return KickReason::roomClosed;
    case 1:
      return KickReason::kicked;
    case 2:
      return KickReason::banned;
    case 3:
      return KickReason::hostLeft;
    default:
      return KickReason::unknown;
  }
}

RoomInfo RoomInfo::fromBytes(const QByteArray& bytes) {
  if (bytes.size() < 5) throw FenrowFormatError("Room info packets must contain at least 5 bytes");
  // Unsigned bytes keep values above 0x7F from turning negative in the shift: 01 02 gives 258.
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  return {(raw[3] << 8) | raw[4], bytes.mid(5)};
}

}  // namespace quillet

/*
 * Maps stored numbers to the model's names without failing: a value outside the known ones becomes
 * "Unknown", and only a layout alignment can be absent.
 */
#include <onenote_reader/conversion/content_names.h>

namespace quillet::onenote_reader {

// The stored numbers lie one below the enumerators, so a plain cast would turn stored left (0)
// into unknown.
ParagraphAlignment paragraphAlignmentFromStored(std::uint8_t stored) {
  switch (stored) {
    case 0:
      return ParagraphAlignment::left;
    case 1:
      return ParagraphAlignment::center;
    case 2:
      return ParagraphAlignment::right;
    default:
      return ParagraphAlignment::unknown;
  }
}

std::string paragraphAlignmentName(ParagraphAlignment alignment) {
  switch (alignment) {
    case ParagraphAlignment::left:
      return "Left";
    case ParagraphAlignment::center:
      return "Center";
    case ParagraphAlignment::right:
      return "Right";
    case ParagraphAlignment::unknown:
      break;
  }
  return "Unknown";
}

std::string attachedFileKindName(std::optional<std::uint32_t> stored) {
  // An empty optional equals neither number and so ends in "Unknown".
  if (stored == 1u) return "Audio";
  if (stored == 2u) return "Video";
  return "Unknown";
}

std::optional<std::string> layoutAlignmentText(std::uint32_t stored) {
  // Bits 0-2 horizontal alignment, 3 its margin, 12 vertical alignment, 27
  // its margin, 31 "not relevant".
  if ((stored >> 31) & 1u) return std::nullopt;
  static const char* const horizontalNames[] = {"Unknown", "Left", "Center", "Right", "BiDiNormal", "BiDiReverse"};
  const std::uint32_t horizontal = stored & 0x7;
  // Three bits reach 7 but the table ends at 5, so 6 and 7 must not index it.
  const char* horizontalName = horizontal < 6 ? horizontalNames[horizontal] : "Unknown";
  const char* horizontalMargin = ((stored >> 3) & 1u) ? "Left" : "Right";
  const char* vertical = ((stored >> 12) & 1u) ? "Top" : "Bottom";
  const char* verticalMargin = ((stored >> 27) & 1u) ? "Top" : "Bottom";
  // For example 0x1001 gives Left, margin Right (bit 3 clear), vertical Top (bit 12 set), margin
  // Bottom.
  return std::string("LayoutAlignment { alignment_horizontal: ") + horizontalName +
         ", alignment_margin_horizontal: " + horizontalMargin + ", alignment_vertical: " + vertical +
         ", alignment_margin_vertical: " + verticalMargin + " }";
}

}  // namespace quillet::onenote_reader

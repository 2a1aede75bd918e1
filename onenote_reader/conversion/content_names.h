#pragma once

// The names the model uses for stored enumerated values: paragraph
// alignment, the kind of an attached file, and the text form of a layout
// alignment.

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::onenote_reader {

enum class ParagraphAlignment : std::uint8_t { unknown = 0, left = 1, center = 2, right = 3 };

// The stored value (0 left, 1 centre, 2 right) as the reader's alignment.
ParagraphAlignment paragraphAlignmentFromStored(std::uint8_t stored);
std::string paragraphAlignmentName(ParagraphAlignment alignment);

// "Unknown", "Audio" or "Video" from the stored media kind.
std::string attachedFileKindName(std::optional<std::uint32_t> stored);

// "LayoutAlignment { alignment_horizontal: Left, ... }" from a stored
// alignment; absent when the value says the alignment does not apply.
std::optional<std::string> layoutAlignmentText(std::uint32_t stored);

}  // namespace quillet::onenote_reader

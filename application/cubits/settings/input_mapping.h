#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QObject;

namespace quillet {

// How the settings screens edit a mapping; never stored.
enum class InputMappingCategory { activeTool, handTool, toolOnToolbar };

// The toolkit's device kind of a pointer event.
enum class PointerKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

// Pressed-button bits of a pointer event.
namespace pointer_buttons {
inline constexpr std::int64_t primary = 0x01;
inline constexpr std::int64_t secondary = 0x02;  // stylus: first barrel button
inline constexpr std::int64_t middle = 0x04;     // stylus: second barrel button
inline constexpr std::int64_t back = 0x08;
inline constexpr std::int64_t forward = 0x10;
inline constexpr std::int64_t stylusSecondary = 0x20;  // also the second barrel button
}  // namespace pointer_buttons

// What a pointer reaches: -2 the active tool, -1 a temporary hand tool, any
// other value the tool at that zero-based tool bar index. Stored as a plain
// integer; values below -2 name no tool.
struct InputMapping {
  static constexpr std::int64_t activeTool = -2;
  static constexpr std::int64_t handTool = -1;

  std::int64_t value = activeTool;

  constexpr InputMapping() = default;
  constexpr explicit InputMapping(std::int64_t v) : value(v) {}

  // The settings screens' form: a category and the one-based position as
  // typed (none when the text is no integer), clamped to 1..99.
  static InputMapping fromUIData(InputMappingCategory category, std::optional<std::int64_t> position);

  InputMappingCategory getCategory() const;
  // Zero-based tool bar index; none for the active and the hand tool.
  std::optional<std::int64_t> getToolPositionIndex() const;
  // One-based position as shown; none for the active and the hand tool.
  std::optional<std::int64_t> getToolDisplayPosition() const;
  // What the pointer reaches, in the language of the widget it is shown in
  // (English without one).
  QString getDescription(const QObject* context) const;

  bool operator==(const InputMapping&) const = default;
};

}  // namespace quillet

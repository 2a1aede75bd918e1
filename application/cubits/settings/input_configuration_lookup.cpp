/*
 * Answers which mapping or repeated-tap shortcut the configuration holds for a pointer event. The
 * lookups first reduce the device kind and the pressed buttons to one source and then read the
 * setting that belongs to it, so taps and plain presses agree on which button counts. A new source
 * needs a case in both switches. The list of shortcuts goes another way: it reads the settings
 * directly, without an event.
 */
#include <application/cubits/settings/input_configuration.h>

namespace quillet {

namespace {

namespace bits = pointer_buttons;

// The input source that the lookups share: which field of the configuration
// governs a pointer of this kind with these buttons.
enum class Source {
  // Stands for a pointer that no setting governs; the lookups answer it with no value.
  none,
  leftMouse,
  middleMouse,
  rightMouse,
  backMouse,
  forwardMouse,
  pen,
  invertedPen,
  firstPenButton,
  secondPenButton,
  touch
};

// Picks one source even when several buttons are down, so the order of the tests is the order of
// precedence.
Source sourceOf(PointerKind kind, std::int64_t buttons) {
  switch (kind) {
    case PointerKind::touch: return Source::touch;
    case PointerKind::mouse:
      // The order is not that of the bit values: secondary is tested before middle. Buttons 0x03
      // (primary and secondary) give the right mouse button, and 0x06 (secondary and middle) give
      // it too.
      if (buttons & bits::forward) return Source::forwardMouse;
      if (buttons & bits::back) return Source::backMouse;
      if (buttons & bits::secondary) return Source::rightMouse;
      if (buttons & bits::middle) return Source::middleMouse;
      if (buttons & bits::primary) return Source::leftMouse;
      return Source::none;
    case PointerKind::stylus:
      // Either of two bits reports the second barrel button, and it wins over the first: 0x06
      // gives secondPenButton.
      if (buttons & (bits::middle | bits::stylusSecondary)) return Source::secondPenButton;
      if (buttons & bits::secondary) return Source::firstPenButton;
      // With no barrel button down it is the plain pen, whether or not the primary bit is set.
      return Source::pen;
    case PointerKind::invertedStylus: return Source::invertedPen;
    case PointerKind::trackpad:
    case PointerKind::unknown: return Source::none;
  }
  // Reached when the kind holds a number outside the enumerators, which a C++ enum class can.
  return Source::none;
}

std::optional<InputMapping> mapping(std::int64_t value) { return InputMapping(value); }
// The two overloads let the switch below treat a plain integer and an optional one alike; an unset
// setting stays none instead of becoming a default mapping.
std::optional<InputMapping> mapping(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return InputMapping(*value);
}

}  // namespace

std::optional<InputMapping> InputConfiguration::getPointerMapping(PointerKind kind, std::int64_t buttons) const {
  switch (sourceOf(kind, buttons)) {
    case Source::none: return std::nullopt;
    case Source::leftMouse: return mapping(leftMouse());
    case Source::middleMouse: return mapping(middleMouse());
    case Source::rightMouse: return mapping(rightMouse());
    case Source::backMouse: return mapping(backMouse());
    case Source::forwardMouse: return mapping(forwardMouse());
    case Source::pen: return mapping(pen());
    case Source::invertedPen: return mapping(invertedPen());
    case Source::firstPenButton: return mapping(firstPenButton());
    case Source::secondPenButton: return mapping(secondPenButton());
    case Source::touch: return mapping(touch());
  }
  return std::nullopt;
}

std::optional<QString> InputConfiguration::getRepeatedTapShortcut(PointerKind kind, std::int64_t buttons,
                                                                  int tapCount) const {
  // There are settings for two and three taps, so a single tap or a fourth one finds nothing.
  if (tapCount != 2 && tapCount != 3) return std::nullopt;
  const bool twice = tapCount == 2;
  switch (sourceOf(kind, buttons)) {
    case Source::none: return std::nullopt;
    case Source::leftMouse: return twice ? doubleLeftMouseShortcut() : tripleLeftMouseShortcut();
    case Source::middleMouse: return twice ? doubleMiddleMouseShortcut() : tripleMiddleMouseShortcut();
    case Source::rightMouse: return twice ? doubleRightMouseShortcut() : tripleRightMouseShortcut();
    case Source::backMouse: return twice ? doubleBackMouseShortcut() : tripleBackMouseShortcut();
    case Source::forwardMouse: return twice ? doubleForwardMouseShortcut() : tripleForwardMouseShortcut();
    case Source::pen: return twice ? doublePenShortcut() : triplePenShortcut();
    case Source::invertedPen: return twice ? doubleInvertedPenShortcut() : tripleInvertedPenShortcut();
    case Source::firstPenButton: return twice ? doubleFirstPenButtonShortcut() : tripleFirstPenButtonShortcut();
    case Source::secondPenButton: return twice ? doubleSecondPenButtonShortcut() : tripleSecondPenButtonShortcut();
    case Source::touch: return twice ? doubleTouchShortcut() : tripleTouchShortcut();
  }
  return std::nullopt;
}

// True when a second or a third tap would find a shortcut, judged with the same buttons for both
// counts.
bool InputConfiguration::hasRepeatedTapShortcut(PointerKind kind, std::int64_t buttons) const {
  return getRepeatedTapShortcut(kind, buttons, 2).has_value() || getRepeatedTapShortcut(kind, buttons, 3).has_value();
}

// Collects the distinct mappings in the order of the calls below, with hold shortcuts last. If the
// left mouse button and the pen both map to index 0, it is listed once, at the mouse button's
// place.
QList<InputMapping> InputConfiguration::getShortcuts() const {
  QList<InputMapping> out;
  const auto add = [&out](std::optional<std::int64_t> value) {
    // Unset settings are skipped, and a value already in the list keeps its first position.
    if (value && !out.contains(InputMapping(*value))) out.append(InputMapping(*value));
  };
  add(leftMouse());
  add(middleMouse());
  add(rightMouse());
  add(backMouse());
  add(forwardMouse());
  add(pen());
  add(invertedPen());
  add(firstPenButton());
  add(secondPenButton());
  add(touch());
  for (const HoldShortcut& hold : holdShortcuts()) add(hold.mapping());
  return out;
}

}  // namespace quillet

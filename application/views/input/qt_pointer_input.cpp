/*
 * Translates one Qt pointer event into a list of pointer inputs, with an entry for each point that
 * went down, moved or went up. The device determines the kind, and the kind determines how buttons
 * and pressure are filled in. The phase comes from the event type or, for touch, from the state of
 * the single point. Nothing is remembered between calls, so following a pointer over time is left
 * to the receiver.
 */
#include <application/views/input/qt_pointer_input.h>

#include <QEventPoint>
#include <QPointerEvent>
#include <QPointingDevice>

#include <array>
#include <utility>

namespace quillet {

namespace bits = pointer_buttons;

PointerDeviceKind pointerDeviceKindOf(const QPointingDevice* device) {
  if (!device) return PointerDeviceKind::unknown;
  switch (device->type()) {
    case QInputDevice::DeviceType::Mouse: return PointerDeviceKind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerDeviceKind::trackpad;
    // Pen-like devices share one kind, except that the eraser end counts as an inverted stylus.
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
      return device->pointerType() == QPointingDevice::PointerType::Eraser ? PointerDeviceKind::invertedStylus
                                                                           : PointerDeviceKind::stylus;
    default: return PointerDeviceKind::unknown;
  }
}

// Left and right held together give primary | secondary; a button outside the table is dropped.
std::int64_t pointerButtonsOf(Qt::MouseButtons buttons) {
  static constexpr std::array<std::pair<Qt::MouseButton, std::int64_t>, 5> table{{
      {Qt::LeftButton, bits::primary},
      {Qt::RightButton, bits::secondary},  // stylus: first barrel button
      {Qt::MiddleButton, bits::middle},    // stylus: second barrel button
      {Qt::BackButton, bits::back},
      {Qt::ForwardButton, bits::forward},
  }};
  std::int64_t out = 0;
  for (const auto& [button, bit] : table)
    if (buttons & button) out |= bit;
  return out;
}

namespace {

// The type of a touch event does not settle the phase, since one TouchUpdate can carry a finger
// just pressed beside another that moves. A finger at rest yields none.
std::optional<PointerPhase> phaseOf(QEvent::Type type, QEventPoint::State state) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress: return PointerPhase::down;
    case QEvent::MouseMove:
    case QEvent::TabletMove: return PointerPhase::move;
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease: return PointerPhase::up;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      switch (state) {
        case QEventPoint::State::Pressed: return PointerPhase::down;
        case QEventPoint::State::Updated: return PointerPhase::move;
        case QEventPoint::State::Released: return PointerPhase::up;
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

}  // namespace

PointerInputs pointerInputsOf(const QPointerEvent& event) {
  PointerInputs out;
  const PointerDeviceKind kind = pointerDeviceKindOf(event.pointingDevice());
  // A release reports the buttons still held, as handlers expect.
  const auto* single = dynamic_cast<const QSinglePointEvent*>(&event);
  // A touch event is not a single-point event, so the cast gives null and no buttons.
  const Qt::MouseButtons buttons = single ? single->buttons() : Qt::NoButton;
  for (const QEventPoint& point : event.points()) {
    const auto phase = phaseOf(event.type(), point.state());
    // Points without a phase are left out, so the list can be shorter than the event's points, or
    // empty.
    if (!phase) continue;
    PointerInput input;
    input.phase = *phase;
    input.event.pointer = point.id();
    input.event.kind = kind;
    input.event.localPosition = point.position();
    // Qt reports no buttons for fingers; one that is down presses the primary.
    input.event.buttons = kind == PointerDeviceKind::touch
                              ? (*phase == PointerPhase::up ? 0 : static_cast<int>(bits::primary))
                              : static_cast<int>(pointerButtonsOf(buttons));
    // Kinds without pressure report a constant 1.0 with equal minimum and maximum, so code that
    // scales by the range must allow for a range of zero.
    const bool pressureSensing = kind == PointerDeviceKind::stylus || kind == PointerDeviceKind::invertedStylus;
    input.event.pressure = pressureSensing ? point.pressure() : 1.0;
    input.event.pressureMin = pressureSensing ? 0.0 : 1.0;
    input.event.pressureMax = 1.0;
    // Relative to the window or scene, whereas localPosition is relative to the receiver of the
    // event.
    input.position = point.scenePosition();
    // Qt counts milliseconds; the gesture recogniser's velocity window is in microseconds, so 16
    // becomes 16,000.
    input.timeStamp = static_cast<std::int64_t>(event.timestamp()) * 1000;
    out.push_back(input);
  }
  return out;
}

}  // namespace quillet

#pragma once

#include <application/cubits/pointer_shortcuts.h>

#include <Qt>

#include <cstdint>

class QPointerEvent;
class QPointingDevice;

namespace quillet {

// The pointer's device kind as Qt reports it.
PointerDeviceKind pointerDeviceKindOf(const QPointingDevice* device);

// The one table from Qt's pressed buttons to the pointer button bits that
// the input configuration tests. A stylus reports its tip as the left button,
// its first barrel button as the right and its second as the middle one;
// these become the primary, secondary (first barrel) and middle (second
// barrel) bits, like a mouse's. Fingers have no buttons in Qt.
std::int64_t pointerButtonsOf(Qt::MouseButtons buttons);

// The pointer events of one Qt mouse, tablet or touch event, one for each
// point that pressed, moved or released; empty for any other event. The
// canvas position is the point's position in the receiving widget, the window
// position its position in the window.
PointerInputs pointerInputsOf(const QPointerEvent& event);

}  // namespace quillet

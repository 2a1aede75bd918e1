#pragma once

// The density to report for a screen. Qt gives the physical one from the
// size the window system states, but a display that does not know its size
// (an output of 0 mm, as virtual servers have) gets one made up at 96 dpi;
// the density the display server states for its whole screen (X11's core
// screen, which "-dpi" and "xrandr --dpi" set) is then the better answer.

#include <QPointF>

#include <optional>

class QWidget;

namespace quillet {

// The physical density when the screen's size is known, else the server's,
// else the logical one; none when none of them is finite and positive.
std::optional<QPointF> chooseScreenDensity(std::optional<QPointF> physical, std::optional<QPointF> server,
                                           std::optional<QPointF> logical);

// What the X server tells of the screen that shows the window.
struct X11ScreenSize {
  // Whether its RandR output states a physical size; an output not listed
  // (a monitor the user defined, with a size of its own) counts as known.
  bool outputSizeKnown = true;
  // The core screen's density, in the server's pixels.
  std::optional<QPointF> coreDpi;
};

// None when the window is not on an X server.
std::optional<X11ScreenSize> readX11ScreenSize(const QWidget& window, const QString& outputName);

}  // namespace quillet

// What the real-window tests ask the X server about its windows, asked on a
// connection of the test's own. Each query used to be an xdotool run (a
// process that builds its keyboard map first, about 30 ms of CPU), and the
// tests poll these many times a second while they wait.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace quillet {

// How shownWindows matches a window: by its title or by the class of its
// WM_CLASS, with a regular expression (without case), or by the process
// that owns it (_NET_WM_PID).
enum class WindowMatch { Name, Class, Pid };

// The viewable windows that match, in the order of the window tree (as
// xdotool's search lists them), as decimal ids, the form the input commands
// take.
QList<QByteArray> shownWindows(WindowMatch by, const QString& pattern);
inline QList<QByteArray> shownWindows(const QString& namePattern) {
  return shownWindows(WindowMatch::Name, namePattern);
}

// Where the window lies on the screen (its origin in root coordinates) and
// its size; empty once it is gone.
QRect windowGeometry(const QByteArray& window);
// The process that owns the window, or 0 where it does not say.
qint64 windowPid(const QByteArray& window);
// The size of the screen.
QSize screenSize();

}  // namespace quillet

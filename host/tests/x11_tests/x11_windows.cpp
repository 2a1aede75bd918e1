/*
 * Asks the X server directly over xcb which windows are on the screen, what they are called, which
 * process owns them and where they lie. The public functions share one connection, opened by the
 * first call that needs it; its root stays 0 when no screen was reached, and they then return
 * empty results. Window ids pass between calls as decimal text. Each request waits for its reply,
 * and a window that vanishes meanwhile gives an empty answer.
 */
#include <host/tests/x11_tests/x11_windows.h>

#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace quillet {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A request's answer, or none where the server refused it (a window gone
// meanwhile); the refusal is dropped here rather than queued as an event
// nobody reads.
template <typename T, typename Cookie>
Reply<T> ask(xcb_connection_t* connection, T* (*answer)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
             Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> result(answer(connection, cookie, &error), &std::free);
  std::free(error);
  return result;
}

struct Server {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  QSize size;
  xcb_atom_t utf8 = 0, netWmPid = 0;
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const auto answer =
      ask(connection, xcb_intern_atom_reply, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
  return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One connection for the test program's life, to the display of DISPLAY.
const Server& server() {
  static const Server connected = [] {
    Server s;
    int screenNumber = 0;
    s.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(s.connection)) return s;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(s.connection));
    // Each step lowers rem by one. With two screens, number 1 takes one step and leaves rem at 1;
    // number 2 takes two and leaves 0, so the root stays unset.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return s;
    s.root = screens.data->root;
    s.size = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
    s.utf8 = atom(s.connection, "UTF8_STRING");
    s.netWmPid = atom(s.connection, "_NET_WM_PID");
    return s;
  }();
  return connected;
}

// Text that is no decimal number gives 0, which names no window, so the server refuses the
// request.
xcb_window_t idOf(const QByteArray& window) { return xcb_window_t(window.trimmed().toULong()); }

// A text property, whatever its type, with that type.
std::pair<QByteArray, xcb_atom_t> property(xcb_window_t window, xcb_atom_t name) {
  const Server& s = server();
  const auto answer = ask(s.connection, xcb_get_property_reply,
                          xcb_get_property(s.connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096));
  // A property that is not set is answered with format 0 rather than refused.
  if (!answer || answer->format != 8) return {};
  return {QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                     xcb_get_property_value_length(answer.get())),
          answer->type};
}

// WM_NAME, the title xdotool's search matches: Qt writes it too, the window
// manager's own hidden windows do not.
QString titleOf(xcb_window_t window) {
  const auto [text, type] = property(window, XCB_ATOM_WM_NAME);
  return type == server().utf8 ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

// WM_CLASS holds the instance name and the class, each ended by a zero.
QString classOf(xcb_window_t window) {
  // The instance name is part 0 and the class part 1; a missing property splits into one empty
  // part, and value() then returns an empty class.
  const QList<QByteArray> parts = property(window, XCB_ATOM_WM_CLASS).first.split('\0');
  return QString::fromLatin1(parts.value(1));
}

qint64 pidOf(xcb_window_t window) {
  const Server& s = server();
  const auto answer = ask(s.connection, xcb_get_property_reply,
                          xcb_get_property(s.connection, 0, window, s.netWmPid, XCB_ATOM_CARDINAL, 0, 1));
  // A property of another type comes without value bytes, so the length is checked before the
  // read. 0 means the owner is unknown.
  if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
}

bool viewable(xcb_window_t window) {
  const Server& s = server();
  const auto answer =
      ask(s.connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(s.connection, window));
  // Viewable needs every ancestor mapped as well; a mapped child of an unmapped parent does not
  // count.
  return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Depth first, children from the bottom of the stack up.
void walk(xcb_window_t window, const std::function<void(xcb_window_t)>& visit) {
  const Server& s = server();
  const auto tree = ask(s.connection, xcb_query_tree_reply, xcb_query_tree(s.connection, window));
  // A window destroyed since its parent was listed has no tree; only its branch is skipped.
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    visit(children[i]);
    walk(children[i], visit);
  }
}

}  // namespace

QList<QByteArray> shownWindows(WindowMatch by, const QString& pattern) {
  const Server& s = server();
  QList<QByteArray> found;
  if (!s.root) return found;
  const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
  // A pattern that is no number becomes 0; the pid > 0 test below keeps it from matching windows
  // whose owner is unknown, for which pidOf() gives 0 too.
  const qint64 pid = pattern.toLongLong();
  walk(s.root, [&](xcb_window_t window) {
    bool matches = false;
    switch (by) {
      case WindowMatch::Name: matches = expression.match(titleOf(window)).hasMatch(); break;
      case WindowMatch::Class: matches = expression.match(classOf(window)).hasMatch(); break;
      case WindowMatch::Pid: matches = pid > 0 && pidOf(window) == pid; break;
    }
    if (matches && viewable(window)) found << QByteArray::number(window);
  });
  return found;
}

QRect windowGeometry(const QByteArray& window) {
  const Server& s = server();
  if (!s.root) return {};
  const xcb_window_t id = idOf(window);
  const auto geometry = ask(s.connection, xcb_get_geometry_reply, xcb_get_geometry(s.connection, id));
  // A window's own position is relative to its parent, perhaps a window manager's frame: at (5,
  // 30) in a frame at (100, 50), its corner translates to (105, 80) on the root.
  const auto origin =
      ask(s.connection, xcb_translate_coordinates_reply, xcb_translate_coordinates(s.connection, id, s.root, 0, 0));
  if (!geometry || !origin) return {};
  return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

qint64 windowPid(const QByteArray& window) { return server().root ? pidOf(idOf(window)) : 0; }

QSize screenSize() { return server().size; }

}  // namespace quillet

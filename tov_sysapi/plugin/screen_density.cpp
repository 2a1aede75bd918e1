/*
 * Asks the X server about a screen's physical size and picks one density out of up to three
 * candidates. The reading finds the root window, checks the named output through RandR and
 * computes a density from the core protocol's screen size. The choice is separate and needs no
 * server, so it also works where there is no X11 connection. Each xcb reply is waited for, so the
 * reading blocks its caller briefly.
 */
#include <tov_sysapi/plugin/screen_density.h>

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace quillet {

namespace {

// Both axes must be finite and above zero; (96, 0) is refused as a whole.
bool usable(const std::optional<QPointF>& dpi) {
  return dpi && std::isfinite(dpi->x()) && std::isfinite(dpi->y()) && dpi->x() > 0 && dpi->y() > 0;
}

// xcb replies are malloc'ed.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
// A null reply may be wrapped too: unique_ptr does not call its deleter on null, and the callers
// test for it.
template <class T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

// The physical size of the named output: known unless it is listed at 0 mm.
bool outputSizeKnown(xcb_connection_t* connection, xcb_window_t root, const QString& name) {
  // This block belongs to the connection's cache and must not be freed, so it is not wrapped in
  // reply().
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!randr || !randr->present) return true;
  const auto resources = reply(xcb_randr_get_screen_resources_current_reply(
      connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
  if (!resources) return true;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    const auto info = reply(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp), nullptr));
    if (!info) continue;
    // The name comes without a closing NUL, so its length has to be passed along.
    const QString outputName = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                                 xcb_randr_get_output_info_name_length(info.get()));
    if (outputName == name) return info->mm_width > 0 && info->mm_height > 0;
  }
  // Without an answer or a matching output the size counts as known, so that only a listed 0 mm
  // speaks against Qt's figure.
  return true;
}

}  // namespace

std::optional<QPointF> chooseScreenDensity(std::optional<QPointF> physical, std::optional<QPointF> server,
                                           std::optional<QPointF> logical) {
  // The order is the preference: with no physical density, a server density of 96 wins over a
  // logical one of 120.
  for (const std::optional<QPointF>& dpi : {physical, server, logical})
    if (usable(dpi)) return dpi;
  return std::nullopt;
}

std::optional<X11ScreenSize> readX11ScreenSize(const QWidget& window, const QString& outputName) {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (!roots.rem) return std::nullopt;
  // The root of the window's screen; the first one for a window not made yet.
  xcb_window_t root = roots.data->root;
  // handle() is tested first because winId() would otherwise create the native window as a side
  // effect.
  if (const QWindow* handle = window.windowHandle(); handle && handle->handle()) {
    const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(handle->winId())), nullptr));
    // If the query fails, the first root stays in use.
    if (tree) root = tree->root;
  }
  X11ScreenSize size;
  size.outputSizeKnown = outputSizeKnown(connection, root, outputName);
  for (; roots.rem; xcb_screen_next(&roots)) {
    const xcb_screen_t& screen = *roots.data;
    // A size of 0 mm would mean dividing by zero; coreDpi then stays unset.
    if (screen.root != root || screen.width_in_millimeters == 0 || screen.height_in_millimeters == 0) continue;
    // An inch is 25.4 mm: 1920 pixels over 508 mm give 96 dots per inch.
    size.coreDpi = QPointF(screen.width_in_pixels * 25.4 / screen.width_in_millimeters,
                           screen.height_in_pixels * 25.4 / screen.height_in_millimeters);
  }
  return size;
}

}  // namespace quillet

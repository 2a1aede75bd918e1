/*
 * Identifies the display behind a widget by a text key and finds the zoom that shows true size on
 * it. A profile is read from the screen and the system's metrics, and its key looks up or stores a
 * calibration in the settings. Calibrating reads the profile before and after the dialog, so the
 * result is stored only if the display stayed the same. Reading the zoom for the editor prefers
 * the stored value, then the derived one, then 1.
 */
#include <application/views/editor/display_calibration.h>

#include <application/cubits/editor_view.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/display_calibration_dialog.h>
#include <application/helpers/actual_size_zoom.h>
#include <tov_sysapi/native/sysapi.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace quillet {
namespace {

// Both limits are included; a missing, infinite or NaN zoom fails.
bool usableZoom(std::optional<double> zoom) { return zoom && std::isfinite(*zoom) && *zoom >= 0.1 && *zoom <= 10; }

// Reals keep a fractional part (1920.0), as the stored keys were written.
QString jsonReal(double value) {
  if (!std::isfinite(value)) return QStringLiteral("null");
  // Seventeen digits tell any two doubles apart, so equal text means an equal value. 1920 becomes
  // 1920.0, while 1.25 and 1e+20 stay as they are.
  QString text = QString::number(value, 'g', 17);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

QString jsonText(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c.unicode() < 0x20) {
      out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + QStringLiteral("\"");
}

}  // namespace

std::optional<double> DisplayCalibrationProfile::automaticZoom() const {
  // Without metrics or a positive, finite ratio there is nothing to derive a zoom from.
  if (!metrics || !std::isfinite(devicePixelRatio) || devicePixelRatio <= 0) return std::nullopt;
  return actualSizeZoom(*metrics, devicePixelRatio);
}

QString displayCalibrationKey(int screenIndex, double physicalWidth, double physicalHeight, double devicePixelRatio,
                              const std::optional<DisplayMetrics>& metrics) {
  // The index stays an unquoted number while names and ids are quoted, so screen 1 and a display
  // named "1" get different keys.
  QString identity = QString::number(screenIndex);
  if (metrics && !metrics->name.isEmpty()) {
    identity = jsonText(metrics->name);
  } else if (metrics && !metrics->displayId.isEmpty()) {
    identity = jsonText(metrics->displayId);
  }
  // A display named A at 1920 by 1080, ratio 1 and 96 dpi gives
  // ["windows","A",1920.0,1080.0,1.0,96.0,96.0]. Stored calibrations are found by this exact text,
  // so changing the order or number format would orphan them.
  const QStringList values{jsonText(QStringLiteral("windows")),
                           identity,
                           jsonReal(physicalWidth),
                           jsonReal(physicalHeight),
                           jsonReal(devicePixelRatio),
                           metrics ? jsonReal(metrics->dpiX) : QStringLiteral("null"),
                           metrics ? jsonReal(metrics->dpiY) : QStringLiteral("null")};
  return QStringLiteral("[") + values.join(QLatin1Char(',')) + QStringLiteral("]");
}

DisplayCalibrationProfile readDisplayCalibrationProfile(QScreen& screen, double devicePixelRatio,
                                                        std::optional<DisplayMetrics> metrics) {
  const QSize size = screen.size();
  const int index = int(QGuiApplication::screens().indexOf(&screen));
  // Qt reports the size in logical pixels: 1280 at a ratio of 1.5 gives 1920. A screen missing
  // from the list has index -1, which is raised to 0.
  return {.key = displayCalibrationKey(std::max(index, 0), size.width() * devicePixelRatio,
                                       size.height() * devicePixelRatio, devicePixelRatio, metrics),
          .metrics = metrics,
          .devicePixelRatio = devicePixelRatio};
}

DisplayCalibrationProfile readDisplayCalibrationProfile(const QWidget& widget, std::optional<DisplayMetrics> metrics) {
  QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
  // With no screen at all, the profile has a placeholder key and no metrics, so it yields no
  // automatic zoom.
  if (!screen) return {.key = displayCalibrationKey(0, 0, 0, 1, std::nullopt)};
  return readDisplayCalibrationProfile(*screen, widget.devicePixelRatioF(), std::move(metrics));
}

QCoro::Task<DisplayCalibrationProfile> readCurrentDisplayCalibrationProfile(const QWidget& widget) {
  // The widget can be destroyed during the wait, so it is reached through a guarded pointer
  // afterwards.
  QPointer<const QWidget> shown(&widget);
  const std::optional<DisplayMetrics> metrics = co_await SysAPI::getDisplayMetrics();
  if (!shown) co_return DisplayCalibrationProfile{.key = displayCalibrationKey(0, 0, 0, 1, std::nullopt)};
  co_return readDisplayCalibrationProfile(*shown, metrics);
}

QCoro::Task<bool> calibrateDisplay(QWidget* context, SettingsCubit& settings) {
  // The context must not be null on entry, but it may vanish at any wait, hence the check after
  // each one that precedes its use. The settings have no such guard and must outlive the whole
  // run.
  QPointer<QWidget> shown(context);
  const DisplayCalibrationProfile first = co_await readCurrentDisplayCalibrationProfile(*context);
  if (!shown) co_return false;
  // The dialog starts from the stored calibration, or from the derived zoom if there is none.
  std::optional<double> initial = settings.state().getDisplayCalibration(first.key);
  if (!initial) initial = first.automaticZoom();
  auto* dialog = new DisplayCalibrationDialog(initial, first.metrics, shown->window());
  // Accepted only with a valid zoom.
  const std::optional<std::optional<double>> zoom =
      co_await runDialogReading(dialog, [](DisplayCalibrationDialog& d) { return d.zoom(); });
  if (!zoom || !*zoom || !shown) co_return false;
  const DisplayCalibrationProfile again = co_await readCurrentDisplayCalibrationProfile(*shown);
  // Another display or mode would take a calibration measured on this one.
  if (!shown || again.key != first.key) co_return false;
  co_await settings.changeDisplayCalibration(first.key, **zoom);
  co_return true;
}

double displayZoom(const QuilletSettings& settings, const EditorViewState& view) {
  if (!settings.hasFlag(QStringLiteral("calibratedZoom")) || !settings.useCalibratedZoom()) return 1;
  if (!view.displayCalibration) return 1;
  std::optional<double> zoom = settings.getDisplayCalibration(view.displayCalibration->key);
  // The derived zoom replaces only a missing calibration. A stored value out of range, such as 12,
  // is not replaced by it and gives 1.
  if (!zoom) zoom = view.displayCalibration->automaticZoom();
  return usableZoom(zoom) ? *zoom : 1;
}

}  // namespace quillet

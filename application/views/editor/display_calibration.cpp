#include <application/views/editor/display_calibration.h>

#include <application/cubits/editor_view.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/helpers/actual_size_zoom.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace quillet {
namespace {

bool usableZoom(std::optional<double> zoom) { return zoom && std::isfinite(*zoom) && *zoom >= 0.1 && *zoom <= 10; }

// Reals keep a fractional part (1920.0), as the stored keys were written.
QString jsonReal(double value) {
  if (!std::isfinite(value)) return QStringLiteral("null");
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
  if (!metrics || !std::isfinite(devicePixelRatio) || devicePixelRatio <= 0) return std::nullopt;
  return actualSizeZoom(*metrics, devicePixelRatio);
}

QString displayCalibrationKey(int screenIndex, double physicalWidth, double physicalHeight, double devicePixelRatio,
                              const std::optional<DisplayMetrics>& metrics) {
  QString identity = QString::number(screenIndex);
  if (metrics && !metrics->name.isEmpty()) {
    identity = jsonText(metrics->name);
  } else if (metrics && !metrics->displayId.isEmpty()) {
    identity = jsonText(metrics->displayId);
  }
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
  return {.key = displayCalibrationKey(std::max(index, 0), size.width() * devicePixelRatio,
                                       size.height() * devicePixelRatio, devicePixelRatio, metrics),
          .metrics = metrics,
          .devicePixelRatio = devicePixelRatio};
}

DisplayCalibrationProfile readDisplayCalibrationProfile(const QWidget& widget, std::optional<DisplayMetrics> metrics) {
  QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
  if (!screen) return {.key = displayCalibrationKey(0, 0, 0, 1, std::nullopt)};
  return readDisplayCalibrationProfile(*screen, widget.devicePixelRatioF(), std::move(metrics));
}

double displayZoom(const QuilletSettings& settings, const EditorViewState& view) {
  if (!settings.hasFlag(QStringLiteral("calibratedZoom")) || !settings.useCalibratedZoom()) return 1;
  if (!view.displayCalibration) return 1;
  std::optional<double> zoom = settings.getDisplayCalibration(view.displayCalibration->key);
  if (!zoom) zoom = view.displayCalibration->automaticZoom();
  return usableZoom(zoom) ? *zoom : 1;
}

}  // namespace quillet

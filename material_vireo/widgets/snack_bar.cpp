#include <material_vireo/widgets/snack_bar.h>

#include <material_vireo/look/vireo_theme.h>

#include <QLabel>
#include <QTimer>

namespace quillet {

void showSnackBar(QWidget* host, const QString& text, int milliseconds) {
  const VireoTheme& theme = VireoTheme::of(host);
  auto* bar = new QLabel(text, host);
  bar->setObjectName(QStringLiteral("vireoSnackBar"));
  bar->setFont(theme.font(TextStyle::bodyMedium));
  bar->setContentsMargins(16, 14, 16, 14);
  bar->setAutoFillBackground(true);
  QPalette p = bar->palette();
  p.setColor(QPalette::Window, theme.scheme.inverseSurface);
  p.setColor(QPalette::WindowText, theme.scheme.onInverseSurface);
  bar->setPalette(p);
  bar->adjustSize();
  bar->setFixedWidth(std::min(host->width() - 24, std::max(bar->width(), 280)));
  bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 12);
  bar->show();
  bar->raise();
  QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
}

}  // namespace quillet

#include <application/views/editor/zoom_panel.h>

#include <application/cubits/transform_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/editor/editor_actions.h>

#include <QHBoxLayout>
#include <QToolButton>

#include <cmath>

namespace quillet {

QString zoomPercentText(double cameraZoom, double displayZoom) {
  const double scale = displayZoom > 0 ? cameraZoom / displayZoom : cameraZoom;
  return QStringLiteral("%1 %").arg(std::lround(scale * 100));
}

ZoomPanel::ZoomPanel(TransformCubit& transform, const EditorActions& actions, double displayZoom, QWidget* parent)
    : QWidget(parent), transform_(transform), displayZoom_(displayZoom) {
  setObjectName(QStringLiteral("zoomPanel"));
  setAutoFillBackground(true);
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(2);
  auto button = [&](const QString& text, const QString& tip, QVariantMap arguments) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [&actions, arguments] {
      actions.invoke({QStringLiteral("ZoomIntent"), arguments});
    });
    row->addWidget(b);
    return b;
  };
  out_ = button(QStringLiteral("\u2212"), l.zoomOut(), {{QStringLiteral("zoomOut"), true}});
  value_ = button(QString(), l.resetZoom(), {{QStringLiteral("reset"), true}});
  value_->setMinimumWidth(56);
  in_ = button(QStringLiteral("+"), l.zoomIn(), {});
  subscription_ = transform_.subscribe([this](const CameraTransform&) { refresh(); });
  refresh();
}

void ZoomPanel::refresh() {
  if (transform_.isClosed()) return;
  value_->setText(zoomPercentText(transform_.state().size, displayZoom_));
}

}  // namespace quillet

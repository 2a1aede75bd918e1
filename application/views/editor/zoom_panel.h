#pragma once

// The zoom control over the canvas: zoom out, the zoom in percent of the
// display's real size (a tap resets it), zoom in.

#include <async_state/core/subscription.h>

#include <QWidget>

class QToolButton;

namespace quillet {

class EditorActions;
class TransformCubit;

// The camera zoom as a percentage of the display zoom, rounded: "100 %".
QString zoomPercentText(double cameraZoom, double displayZoom);

class ZoomPanel : public QWidget {
  Q_OBJECT

 public:
  ZoomPanel(TransformCubit& transform, const EditorActions& actions, double displayZoom = 1, QWidget* parent = nullptr);

  QToolButton* zoomOutButton() const { return out_; }
  QToolButton* zoomInButton() const { return in_; }
  QToolButton* valueButton() const { return value_; }

 private:
  void refresh();

  TransformCubit& transform_;
  double displayZoom_;
  QToolButton* out_ = nullptr;
  QToolButton* value_ = nullptr;
  QToolButton* in_ = nullptr;
  Subscription subscription_;
};

}  // namespace quillet

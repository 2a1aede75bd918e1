#pragma once

#include <QVariant>
#include <QWidget>

#include <set>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace quillet {

// Wraps a child that gets out of the way when unused: after `hideDelay` without
// hover, focus or a pressed pointer it fades out over `fadeDuration`, then takes
// no space (keeping its state). A change of the watched value brings it back.
class FadingView : public QWidget {
  Q_OBJECT

 public:
  enum class Phase { visible, fadingOut, hidden };

  FadingView(QWidget* child, int hideDelayMs, int fadeDurationMs, QWidget* parent = nullptr);
  ~FadingView() override;

  // New inputs; equal ones change nothing.
  void setFading(bool enabled, const QVariant& value);
  Phase phase() const { return phase_; }
  // The quiet period runs: without hover, focus or a press the child fades
  // out when it ends. While it does not run, a visible child stays visible.
  bool isHidePending() const;
  double opacity() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleHide();
  void setPhase(Phase phase);
  void releasePointer(int id);
  bool contains(QObject* object) const;

  QWidget* child_;
  int fadeDuration_;
  bool enabled_ = true;
  QVariant value_;
  Phase phase_ = Phase::visible;
  QTimer* hideTimer_;
  QGraphicsOpacityEffect* effect_;
  QPropertyAnimation* fade_;
  bool focused_ = false, hovered_ = false;
  std::set<int> activePointers_;
};

}  // namespace quillet

#pragma once

// The strip of the presentation option bar that shows one track over time:
// a tick per key, a taller one per slide and the play head. A tap picks the
// frame under it, a drag scrolls, the wheel zooms about the pointer and a
// double click fits the whole track again. Assistive tools see it as a
// slider over the frames, which they can step.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillet {

// Where frames lie on a strip of a given inner width.
struct PresentationTimelineGeometry {
  std::int64_t duration = 0;
  double width = 0;
  // Pixels per frame; none fits the track into the width.
  std::optional<double> zoom;
  // Where frame 0 is drawn; 0 or negative.
  double position = 0;

  static double clampZoom(double zoom);
  double effectiveZoom() const;
  // The position kept so the content never leaves a gap at either end.
  double clampPosition(double position, double zoom) const;
  double effectivePosition() const { return clampPosition(position, effectiveZoom()); }
  double xOf(std::int64_t frame) const { return double(frame) * effectiveZoom() + effectivePosition(); }
  // The frame under x, within 0 … duration.
  std::int64_t frameAt(double x) const;
  // Zoomed by a wheel delta about the pointer (down or right zooms out).
  PresentationTimelineGeometry scrolled(double delta, double pointerX) const;
};

class PresentationTimelineView : public QWidget {
  Q_OBJECT

 public:
  explicit PresentationTimelineView(QWidget* parent = nullptr);

  void setTrack(std::vector<std::int64_t> keyFrames, std::vector<std::int64_t> slideFrames, std::int64_t frame,
                std::int64_t duration);
  void setOnFrameChanged(std::function<void(std::int64_t)> callback) { onFrameChanged_ = std::move(callback); }
  PresentationTimelineGeometry geometry() const;
  std::int64_t frame() const { return frame_; }
  std::int64_t duration() const { return duration_; }
  // Chooses the frame (held to 0 … duration), as a tap would.
  void choose(std::int64_t frame);

  QSize sizeHint() const override { return {240, 50}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRectF inner() const;

  std::vector<std::int64_t> keyFrames_;
  std::vector<std::int64_t> slideFrames_;
  std::int64_t frame_ = 0;
  std::int64_t duration_ = 0;
  std::optional<double> zoom_;
  double position_ = 0;
  std::optional<double> pressX_;
  bool dragged_ = false;
  std::function<void(std::int64_t)> onFrameChanged_;
};

}  // namespace quillet

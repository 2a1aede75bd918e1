#pragma once

// A collaborator's pointer on the canvas: the laser glyph in the colour the
// collaborator's id gives (the same on every machine and in the peer list),
// with the collaborator's name beside it, the same size on the screen at
// every zoom and upright however the canvas is turned.

#include <application/renderers/renderer.h>

#include <QPointF>
#include <QString>

namespace quillet {

struct CollaboratorPointer {
  int peerId = 0;
  // Document coordinates.
  QPointF position;
  QString name;

  bool operator==(const CollaboratorPointer&) const = default;
};

class UserCursor : public Renderer<CollaboratorPointer> {
 public:
  explicit UserCursor(CollaboratorPointer pointer) : Renderer(std::move(pointer)) {}

  // The glyph's box on the screen is this many pixels square.
  static constexpr double glyphSize = 16;

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
};

}  // namespace quillet

/*
 * Reports the sources of a shape's fill and provides one shared list of default shapes, built on
 * first use.
 */
#include <quillet_api/models/property/path_shape.h>

namespace quillet {

List<QString> PathShape::sources() const {
  return visit([](const auto& shape) -> List<QString> {
    // Decided at compile time for each shape type, so one without fillPaint() still compiles and
    // yields an empty list.
    if constexpr (requires { shape.fillPaint(); })
      return shape.fillPaint().sources();
    else
      return {};
  });
}

const List<PathShape>& PathShape::defaultShapes() {
  static const List<PathShape> shapes{CircleShape(), RectangleShape(), LineShape(), TriangleShape()};
  return shapes;
}

}  // namespace quillet

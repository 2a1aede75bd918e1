#pragma once

#include <application/renderers/elements/table_renderer.h>

#include <optional>

namespace quillet {

// Marks a part of a table above it: a whole line, one border segment, or a
// cell with its row and column bands (a cell range from the cell to the
// range end). The selection is drawn stronger than the hover. It follows the
// table's rotation and shear itself, so it is painted unturned.
class TableTargetIndicatorRenderer : public RendererBase {
 public:
  TableTargetIndicatorRenderer(TableElement table, TableHitTarget target, bool selected,
                               std::optional<TableCellTarget> rangeEnd = std::nullopt);

  const TableHitTarget& target() const { return target_; }
  bool selected() const { return selected_; }
  const std::optional<TableCellTarget>& rangeEnd() const { return rangeEnd_; }

  std::optional<QRectF> rect() const override { return geometry_.rect(); }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  TableRenderer geometry_;
  TableHitTarget target_;
  bool selected_;
  std::optional<TableCellTarget> rangeEnd_;
};

}  // namespace quillet

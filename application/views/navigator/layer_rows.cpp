/*
 * Converts between the page's bottom-first layer order and the topmost-first rows on screen, and
 * picks the ids for merging adjacent rows.
 */
#include <application/views/navigator/layer_rows.h>

namespace quillet {

std::vector<DocumentLayer> displayedLayers(const DocumentPage& page) {
  std::vector<DocumentLayer> rows(page.layers().begin(), page.layers().end());
  std::reverse(rows.begin(), rows.end());
  return rows;
}

QString layerRowId(const DocumentLayer& layer) { return layer.id().value_or(QString()); }

// For rows C, B, A, row 1 gives C, B upwards and B, A downwards; a neighbour without an id is left
// out of the list.
std::optional<QStringList> mergeWithNeighbour(const std::vector<DocumentLayer>& rows, int row, bool up) {
  const int other = up ? row - 1 : row + 1;
  if (row < 0 || row >= int(rows.size()) || other < 0 || other >= int(rows.size())) return std::nullopt;
  const DocumentLayer& self = rows[std::size_t(row)];
  const DocumentLayer& neighbour = rows[std::size_t(other)];
  QStringList ids;
  if (up) {
    if (neighbour.id()) ids.push_back(*neighbour.id());
    ids.push_back(layerRowId(self));
  } else {
    ids.push_back(layerRowId(self));
    if (neighbour.id()) ids.push_back(*neighbour.id());
  }
  return ids;
}

// Its own inverse: with 4 layers, position 0 gives index 3 and position 3 gives 0.
int layerOrderIndex(int count, int finalPosition) { return count - 1 - finalPosition; }

}  // namespace quillet

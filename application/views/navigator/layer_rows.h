#pragma once

// The layers page lists a page's layers topmost first; these turn its rows
// back into the bottom-first order of the page.

#include <quillet_api/models/page/document_page.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

// The page's layers, topmost first.
std::vector<DocumentLayer> displayedLayers(const DocumentPage& page);
// The id a row addresses its layer by: "" for a layer without one.
QString layerRowId(const DocumentLayer& layer);
// The merge of a row with its neighbour above (up) or below: the upper of
// the two first, so it remains. None at the list's end or when the
// neighbour has no id.
std::optional<QStringList> mergeWithNeighbour(const std::vector<DocumentLayer>& rows, int row, bool up);
// A row's final display position as the index in the bottom-first list.
int layerOrderIndex(int count, int finalPosition);

}  // namespace quillet

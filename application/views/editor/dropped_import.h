#pragma once

// What a drop on the canvas hands the import service: each entry the system
// services read, by its bytes, MIME type and name.

#include <application/services/import/import_service.h>
#include <application/views/canvas/editor_canvas_host.h>

#include <QStringList>

#include <vector>

namespace quillet {

std::vector<DroppedItem> droppedItems(const DroppedContent& content);

// The first of the types that the clipboard offers, with its bytes.
std::optional<ImportContent> readSystemClipboard(const QStringList& mimeTypes);

}  // namespace quillet

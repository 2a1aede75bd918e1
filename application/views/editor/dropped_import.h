#pragma once

// What a drop or a paste on the canvas hands the import service: each entry
// the system services read, by its bytes, MIME type and name.

#include <application/services/import/import_service.h>
#include <application/views/canvas/editor_canvas_host.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace quillet {

class ClipboardManager;

std::vector<DroppedItem> droppedItems(const DroppedContent& content);

// What the clipboard gave a paste, and why parts of it could not be read.
struct PastedContent {
  std::vector<DroppedItem> items;
  QStringList errors;
};

// The first of the types that the clipboard offers, with its bytes; when it
// offers none of them but HTML or links, their pictures and texts read as a
// drop's are (no local files from links, only public hosts fetched). Empty
// when it holds nothing of these.
QCoro::Task<PastedContent> readPastedContent(ClipboardManager& clipboard, QStringList mimeTypes);
// The same from the system clipboard.
QCoro::Task<PastedContent> readSystemClipboard(QStringList mimeTypes);

}  // namespace quillet

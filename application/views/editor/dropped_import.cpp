#include <application/views/editor/dropped_import.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillet {

std::vector<DroppedItem> droppedItems(const DroppedContent& content) {
  // The system services have read every entry within their limits and
  // refused what may not be read; what is left is imported as it came.
  std::vector<DroppedItem> items;
  items.reserve(content.entries.size());
  for (const DropReadEntry& entry : content.entries) {
    if (entry.content.data.isEmpty()) continue;
    items.push_back({{entry.content.data, entry.content.type}, entry.name});
  }
  return items;
}

std::optional<ImportContent> readSystemClipboard(const QStringList& mimeTypes) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* held = clipboard ? clipboard->mimeData() : nullptr;
  if (!held) return std::nullopt;
  for (const QString& type : mimeTypes) {
    if (!held->hasFormat(type)) continue;
    QByteArray data = held->data(type);
    if (data.isEmpty()) continue;
    return ImportContent{std::move(data), type};
  }
  return std::nullopt;
}

}  // namespace quillet

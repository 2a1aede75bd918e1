#include <application/views/editor/dropped_import.h>

#include <tov_sysapi/drop/dropped_content_reader.h>
#include <tov_sysapi/native/clipboard_manager.h>
#include <tov_sysapi/native/sysapi.h>

#include <memory>

namespace quillet {

std::vector<DroppedItem> droppedItems(const DroppedContent& content) {
  // The system services have read every entry within their limits and
  // refused what may not be read; what is left is imported as it came.
  std::vector<DroppedItem> items;
  items.reserve(content.entries.size());
  for (const DropReadEntry& entry : content.entries) {
    if (entry.content.data.isEmpty()) continue;
    items.push_back({{entry.content.data, entry.content.type}, entry.name, entry.path});
  }
  return items;
}

QCoro::Task<PastedContent> readPastedContent(ClipboardManager& clipboard, QStringList mimeTypes) {
  PastedContent pasted;
  if (std::optional<ClipboardContent> content = clipboard.getContent(mimeTypes)) {
    pasted.items.push_back({{std::move(content->data), content->type}, std::nullopt});
    co_return pasted;
  }
  // What a browser copies: a page's fragment or links, whose pictures are
  // what the user means; they are read as a drop from that program is.
  SystemDropItem item;
  for (const QString& type : {QStringLiteral("text/html"), QStringLiteral("text/uri-list")})
    if (std::optional<ClipboardContent> content = clipboard.getContent({type}))
      item.contents.push_back({std::move(content->data), content->type});
  if (item.contents.empty()) co_return pasted;
  std::vector<SystemDropItem> items;
  items.push_back(std::move(item));
  auto reading = readSystemDropItems(std::move(items));
  SystemDropReadResult read = co_await reading;
  pasted.items = droppedItems(DroppedContent{std::move(read.contents)});
  pasted.errors = std::move(read.errors);
  co_return pasted;
}

QCoro::Task<PastedContent> readSystemClipboard(QStringList mimeTypes) {
  // The manager outlives the read, which may wait for a fetch.
  std::unique_ptr<ClipboardManager> clipboard = SysAPI::getClipboardManager();
  if (!clipboard) co_return PastedContent{};
  auto reading = readPastedContent(*clipboard, std::move(mimeTypes));
  co_return co_await reading;
}

}  // namespace quillet

#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <QPointF>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

// What an import of one picked file makes: the element placed with its top
// left corner at the position, and the bytes its "asset:" source names (the
// bloc moves them into the archive). An error text for a file that is not
// what the import asked for.
struct ImportedFile {
  std::optional<PadElement> element;
  QString source;
  QByteArray bytes;
  QString error;
};
// Images and SVG pictures at their own size; the index keeps the sources of
// one batch apart.
ImportedFile importPickedFile(ImportType type, const PickedFile& file, QPointF position, int index);
// The file dialog's filters for the import type; empty for a type this
// editor cannot import yet.
QStringList importNameFilters(ImportType type);

// The asset tool: a tap asks for files of its kind and places what they
// hold where the tap was. Several files of one tap cascade down and to the
// right, so each stays visible.
class AssetHandler : public ToolHandler<AssetTool> {
 public:
  using ToolHandler::ToolHandler;

  SelectState onSelected(HandlerHost& host) override;
  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }

  // Places the picked files at a document position, as one change.
  static void place(HandlerHost& host, ImportType type, QPointF position, const std::vector<PickedFile>& files);
};

}  // namespace quillet

#pragma once

// What a drag offers the application, decided from its formats: whether
// it is taken at all, and the items a drop of it yields (files by path, or
// one item with the contents of the table below).

#include <QStringList>
#include <QVariantList>

class QMimeData;

namespace quillet {

// One row of the extraction table: the format read and the MIME type
// sent. Texts are sent as UTF-8, whatever encoding the drag used.
struct DropExtractionRow {
  QString format;
  QString type;
};
// Looked at in order when the drop holds no files; an image ends the
// search, so at most one image is taken and none of the texts with it.
const std::vector<DropExtractionRow>& dropExtractionTable();

// The drag offers one of the formats the application takes.
bool isAcceptedDrag(const QMimeData& data);
// Local files dragged from a file manager, not links a web page put on
// its drag: every URL local and no mark of a browser's content.
bool isFileDrop(const QMimeData& data);
// The drop's items as they cross the channel: one {"path"} per dropped
// file, else one {"contents"} item, else none.
QVariantList extractDropItems(const QMimeData& data);

}  // namespace quillet

#pragma once

// The small pictures of pages and areas that the navigator lists: what part
// of the page one shows, and the rendering of it, which sets up renderers of
// its own (the editor's stay as they are) and paints them off the UI thread
// where they allow it.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>

#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AssetService;
class Workers;

// The logical size of a preview and its pixels per logical unit.
inline constexpr int kPagePreviewWidth = 72;
inline constexpr int kPagePreviewHeight = 48;
inline constexpr double kPagePreviewQuality = 2;

// The page rectangle a preview shows: the area's (or else the page's
// initial area's) rectangle when it is not empty; else the union of the
// non-empty element rectangles grown by 4 % of its larger side on every
// side, or (0, 0) to (72, 48) when there are none.
QRectF resolvePagePreviewBounds(const DocumentPage& page, const std::vector<std::optional<QRectF>>& elementRects,
                                const std::optional<Area>& area);
// The rectangle widened or heightened about its centre to 3 by 2.
QRectF fitPreviewAspectRatio(const QRectF& rect);

struct PagePreviewJob {
  NoteData document;
  // Kept alive for the render: the document may close meanwhile.
  std::shared_ptr<AssetService> assets;
  QString pageName;
  // The page in memory (the current one); none: read from the document's
  // stored entry of that name, in a worker.
  std::optional<DocumentPage> page;
  std::optional<Area> area;
  QSet<QString> invisibleLayers;
  // Reading and painting; on the UI thread when none.
  Workers* workers = nullptr;
};

// The preview, 144 by 96 pixels over a white page; none when the page
// cannot be read. Errors of a renderer that cannot be set up leave it out.
QCoro::Task<std::optional<QImage>> renderPagePreview(PagePreviewJob job);

}  // namespace quillet

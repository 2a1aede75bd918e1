#pragma once

#include <application/renderers/renderer.h>
#include <async_state/runners/async_resource.h>
#include <quillet_api/models/element/pdf_element.h>

#include <QImage>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

class CheckedPdf;

// One page of a PDF document placed on the page. The page is drawn in a
// worker at the camera's resolution (zoom times pixel ratio), at most
// kMaxPixels on a side, when the element shows and again when the
// resolution changes; it is released when the element is hidden. Zoomed in
// beyond that, the part of the page in view is drawn again at the camera's
// resolution, in tiles over the whole page's picture: panning draws only
// the tiles that come into view. Until a
// picture exists the element's background colour (grey when transparent)
// stands for it; a document that cannot be shown (damaged, refused by its
// check) stands as a placeholder that says so.
class PdfRenderer : public Renderer<PdfElement> {
 public:
  static constexpr int kMaxPixels = 2048;
  static constexpr int kTileSide = 512;

  // The drawn page and the resolution it was asked for; without an image,
  // why the document cannot be shown.
  struct Page {
    QImage image;
    double scale = 0;
    QString unreadable;
    // The document drawn from: a PDF being written takes the page itself.
    std::shared_ptr<const CheckedPdf> document;
  };
  using PageHandle = std::shared_ptr<const Page>;
  // Parts of the page at a resolution the whole page would exceed
  // kMaxPixels at: its pixels at that scale, cut into kTileSide squares
  // keyed by column and row.
  struct Tiles {
    double scale = 0;
    QSize pagePixels;
    std::map<std::pair<int, int>, QImage> parts;
  };
  using TilesHandle = std::shared_ptr<const Tiles>;

  PdfRenderer(PdfElement element, std::optional<QString> layer = std::nullopt, PageHandle page = nullptr,
              bool ownsPage = true, TilesHandle tiles = nullptr);

  QSizeF signedSize() const;
  std::optional<QRectF> rect() const override;
  const QImage* image() const;
  std::optional<double> renderedScale() const;
  // What the placeholder says when the document cannot be shown.
  std::optional<QString> unreadable() const;
  // The sharper parts drawn over the page, if any.
  TilesHandle tiles() const;

  QCoro::Task<> onVisible(NoteData document, AssetService* assets, CameraTransform camera) override;
  QCoro::Task<> updateView(NoteData document, AssetService* assets, CameraTransform camera) override;
  void onHidden() override {
    pageResource_.clear();
    tileResource_.clear();
  }
  bool onAssetUpdate(const QString& source) override;
  void dispose() override {
    pageResource_.dispose();
    tileResource_.dispose();
  }

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

  // The pixel size a page of that rectangle is drawn at for a scale: the
  // rectangle times the scale, shrunk to kMaxPixels on the longer side.
  static QSize pixelSize(QSizeF rect, double scale);
  // The tiles of a page of that many pixels that a part of it (in those
  // pixels) reaches, and the pixels of one tile.
  static std::vector<std::pair<int, int>> tilesReaching(QSize pagePixels, const QRectF& part);
  static QRect tileRect(QSize pagePixels, std::pair<int, int> tile);

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  QCoro::Task<> renderPage(AssetService* assets, NoteData document, double scale);
  QCoro::Task<> renderTiles(AssetService* assets, NoteData document, CameraTransform camera);
  QCoro::Task<> renderView(AssetService* assets, NoteData document, CameraTransform camera);
  void drawTiles(QPainter& painter) const;

  AsyncResource<PageHandle> pageResource_;
  AsyncResource<TilesHandle> tileResource_;
  // The view's size in view pixels as last painted: what the camera shows
  // of the page follows from it.
  QSizeF viewSize_;
};

}  // namespace quillet

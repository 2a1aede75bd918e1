#pragma once

#include <application/renderers/renderer.h>
#include <async_state/runners/async_resource.h>
#include <quillet_api/models/element/svg_element.h>

#include <QPicture>
#include <QSizeF>

#include <memory>

namespace quillet {

// An SVG graphic placed on the page: parsed once, at set-up, into a recorded
// picture that every paint replays scaled into the element's rectangle.
class SvgRenderer : public Renderer<SvgElement> {
 public:
  // The recorded picture and the graphic's size in its own units.
  struct Picture {
    QPicture picture;
    QSizeF size;
  };
  using PictureHandle = std::shared_ptr<const Picture>;

  SvgRenderer(SvgElement element, std::optional<QString> layer = std::nullopt, PictureHandle picture = nullptr,
              bool ownsPicture = true);

  // Without bytes for the source the grey rectangle stays; SVG that cannot
  // be read fails the set-up (the runtime shows a placeholder).
  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  // Width and height may be negative: a mirrored copy.
  QSizeF signedSize() const;
  std::optional<QRectF> rect() const override;
  const Picture* picture() const;
  void dispose() override { pictureResource_.dispose(); }

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

  // The picture of SVG bytes, after the reference pre-pass and the style
  // normaliser; throws std::invalid_argument when the SVG cannot be read.
  static Picture recordPicture(const QByteArray& bytes, const NoteData& document);

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  AsyncResource<PictureHandle> pictureResource_;
};

}  // namespace quillet

#pragma once

#include <application/renderers/renderer.h>
#include <async_state/runners/async_resource.h>
#include <quillet_api/models/element/image_element.h>

#include <QImage>

#include <memory>

namespace quillet {

// A raster image placed on the page, possibly mirrored. The decoded image
// loads the first time the element shows and is shared, not copied, with
// the transformed copies; until then a grey rectangle stands for it.
class ImageRenderer : public Renderer<ImageElement> {
 public:
  using ImageHandle = std::shared_ptr<const QImage>;

  ImageRenderer(ImageElement element, std::optional<QString> layer = std::nullopt, ImageHandle image = nullptr,
                bool ownsImage = true);

  // The shown size; a negative side is mirrored along that axis.
  QSizeF signedSize() const;
  std::optional<QRectF> rect() const override;
  const QImage* image() const;

  QCoro::Task<> onVisible(NoteData document, AssetService* assets, CameraTransform camera) override;
  bool onAssetUpdate(const QString& source) override;
  void dispose() override { imageResource_.dispose(); }
  std::vector<RendererOperation> operations() const override;
  QCoro::Task<std::optional<ChangedAsset>> runOperation(RendererOperation operation) override;

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  AsyncResource<ImageHandle> imageResource_;
};

// The archive path a source names, or none for data URIs and other schemes:
// the asset an operation may change in place.
std::optional<QString> assetPathOfSource(const QString& source);

}  // namespace quillet

#pragma once

#include <application/renderers/renderer.h>
#include <async_state/runners/async_resource.h>
#include <quillet_api/models/background/background.h>

#include <QImage>

#include <memory>

namespace quillet {

// An image repeated in tiles from the document origin over the visible page.
class ImageBackgroundRenderer : public Renderer<ImageBackground> {
 public:
  explicit ImageBackgroundRenderer(ImageBackground background);

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  void dispose() override { imageResource_.dispose(); }

  // The loaded image, or null.
  const QImage* image() const;

 private:
  AsyncResource<std::shared_ptr<const QImage>> imageResource_;
};

}  // namespace quillet

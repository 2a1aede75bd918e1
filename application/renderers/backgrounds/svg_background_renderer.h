#pragma once

#include <application/renderers/renderer.h>
#include <async_state/runners/async_resource.h>
#include <quillet_api/models/background/background.h>

#include <QPicture>

#include <memory>

namespace quillet {

// An SVG picture repeated in tiles from the document origin. The SVG goes
// through the reference-stripping pre-pass before the SVG library sees it.
class SvgBackgroundRenderer : public Renderer<SvgBackground> {
 public:
  explicit SvgBackgroundRenderer(SvgBackground background);

  // Throws std::invalid_argument when the SVG cannot be read.
  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  void dispose() override { pictureResource_.dispose(); }

  bool hasPicture() const;

 private:
  AsyncResource<std::shared_ptr<const QPicture>> pictureResource_;
};

}  // namespace quillet

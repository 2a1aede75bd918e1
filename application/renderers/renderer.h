#pragma once

#include <application/helpers/xml_helper.h>
#include <application/models/transform.h>
#include <quillet_api/models/page/area.h>

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QPainter;

namespace quillet {

class AssetService;
class Background;
class DocumentPage;
class NoteData;
class PadElement;
struct ColorScheme;

// An already finished task, for set-ups that decide at once what to await.
QCoro::Task<> readyTask();

// The image operations a renderer may offer in the elements context menu.
enum class RendererOperation { invert, background, grayscale, flipHorizontal, flipVertical };

// The common base of everything painted on the document canvas: element and
// background renderers, cursors and foregrounds. Renderers are shared and
// never change their element: a changed element gets a new renderer.
class RendererBase {
 public:
  // Named arguments of transform().
  struct TransformOptions {
    std::optional<QPointF> center;
    QPointF position;
    bool positionIsBounds = false;
    // Degrees; none counts as 0.
    std::optional<double> rotation;
    // Radians: the axes along which scaleX and scaleY act.
    double scaleRotation = 0;
    bool scaleStrokeWidth = false;
    double scaleX = 1;
    double scaleY = 1;
  };

  explicit RendererBase(std::optional<QString> layer = std::nullopt) : layer_(std::move(layer)) {}
  virtual ~RendererBase() = default;
  RendererBase(const RendererBase&) = delete;
  RendererBase& operator=(const RendererBase&) = delete;

  // Element renderers for a PadElement, background renderers for a Background.
  static std::shared_ptr<RendererBase> fromInstance(const PadElement& element,
                                                    std::optional<QString> layer = std::nullopt);
  static std::shared_ptr<RendererBase> fromInstance(const Background& background);

  const std::optional<QString>& layer() const { return layer_; }
  // The element fromInstance made this renderer for; none for renderers
  // built another way. The runtime reuses a renderer for the same element.
  const std::shared_ptr<const PadElement>& sourceElement() const { return source_; }
  const std::optional<Area>& area() const { return area_; }

  // The element's unrotated rectangle in document coordinates.
  virtual std::optional<QRectF> rect() const { return std::nullopt; }
  // The axis-aligned bounds of what is painted, after rotation and shear.
  virtual std::optional<QRectF> expandedRect() const;
  // Degrees.
  virtual double rotation() const { return 0; }
  virtual double shear() const { return 0; }
  // The element's id; for anything else a new unique id on every call, so
  // that no renderer state ever matches it.
  virtual QString id() const;
  // The pen renderer's combine id, the only one the painters group by.
  virtual const std::optional<QString>* combineId() const { return nullptr; }

  // True without bounds; otherwise whether the bounds overlap the rectangle
  // (touching edges do not count).
  bool isVisible(const QRectF& rect) const;
  // The point under the renderer's rotation and shear about the centre of
  // the rectangle (else of rect(), else of the origin).
  QPointF transformPoint(QPointF point, std::optional<QRectF> about = std::nullopt) const;
  // Applies rotation and shear; returns true when it saved the painter, which
  // the caller must then restore.
  bool transformCanvas(QPainter& painter) const;

  // A new renderer of the element moved, scaled, rotated and sheared; none
  // when the result would be degenerate (the caller keeps this one).
  std::shared_ptr<RendererBase> transform(const TransformOptions& options) const;
  // The element mirrored about the centre line of the rectangle.
  std::shared_ptr<RendererBase> flip(Qt::Orientation axis, const QRectF& about) const;

  // Before the first paint. The base finds the area the renderer lies in;
  // subclasses load and lay out first, then run the base.
  virtual QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page);
  virtual QCoro::Task<> onVisible(NoteData document, AssetService* assets, CameraTransform camera);
  virtual QCoro::Task<> updateView(NoteData document, AssetService* assets, CameraTransform camera);
  virtual void onHidden() {}
  // Whether onVisible and updateView do anything for this renderer; one
  // that needs neither says so, and a page of many such is shown without a
  // call for each.
  virtual bool followsView() const { return true; }
  // Whether the renderer uses that asset source.
  virtual bool onAssetUpdate(const QString& source) {
    (void)source;
    return false;
  }
  // An area was created or changed (given) or removed (none); returns
  // whether the renderer must be repainted.
  virtual bool onAreaUpdate(const std::optional<Area>& area);
  virtual void dispose() {}

  // Whether build() may run on a worker thread, beside other renderers and
  // beside itself in another band, once prepareToPaint() has run. Most
  // renderers fill caches while they paint, so the default is no.
  virtual bool paintsOffThread() const { return false; }
  // Fills, before painting, what build() would fill at its first paint.
  virtual void prepareToPaint() {}

  // An asset whose bytes an image operation replaced: the bloc stores them
  // at the path and every renderer showing that asset reloads it.
  struct ChangedAsset {
    QString path;
    QByteArray bytes;
  };
  // The image operations this renderer offers of its own, in menu order.
  virtual std::vector<RendererOperation> operations() const { return {}; }
  // Runs one of them; none when nothing changes.
  virtual QCoro::Task<std::optional<ChangedAsset>> runOperation(RendererOperation operation) {
    (void)operation;
    co_return std::nullopt;
  }

  // Paints on a painter already in document coordinates (and, for element
  // renderers, already under transformCanvas).
  virtual void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) = 0;
  // Loads, before buildSvg, what the renderer writes into SVG but holds only
  // while it shows (a label's typeset formulas).
  virtual QCoro::Task<> prepareSvg() { return readyTask(); }
  // Appends the rendered object to an SVG export of the document rectangle.
  virtual void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
    (void)xml, (void)document, (void)viewport;
  }

  // c + R(angle)·K(shear)·(point − c).
  static QPointF transformPointAbout(QPointF point, QPointF center, double angle, double shear);
  // The bounds of the rectangle under rotation and shear about its centre;
  // the rectangle itself when both are 0.
  static QRectF expandedAabbFor(const QRectF& rect, double angle, double shear = 0);
  // The bounds of the rectangle under the inverse map about the centre.
  static QRectF inverseAabbFor(const QRectF& rect, QPointF center, double angle, double shear);

 protected:
  // The copy of the element for transform(): position is where the old
  // top-left corner of rect() goes, rotation in [0, 360) degrees, signed
  // scale factors. Element renderers provide it; others give none.
  virtual std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX,
                                                         double scaleY, double shear, double strokeScale) const {
    (void)position, (void)rotation, (void)scaleX, (void)scaleY, (void)shear, (void)strokeScale;
    return nullptr;
  }
  void updateArea(const DocumentPage& page);
  void setSourceElement(std::shared_ptr<const PadElement> source) { source_ = std::move(source); }

 private:
  std::optional<QString> layer_;
  std::optional<Area> area_;
  std::shared_ptr<const PadElement> source_;
};

// The element an element renderer paints (a transformed or flipped one's
// too); none for renderers of anything else.
std::optional<PadElement> elementOf(const RendererBase& renderer);

// A renderer of one kind of object.
template <class T>
class Renderer : public RendererBase {
 public:
  explicit Renderer(T element, std::optional<QString> layer = std::nullopt)
      : RendererBase(std::move(layer)), element_(std::move(element)) {}

  const T& element() const { return element_; }

  double rotation() const override {
    if constexpr (requires(const T& e) { e.rotation(); })
      return element_.rotation();
    else
      return 0;
  }
  double shear() const override {
    if constexpr (requires(const T& e) { e.shear(); })
      return element_.shear();
    else
      return 0;
  }
  QString id() const override {
    if constexpr (requires(const T& e) { e.id(); }) {
      if (element_.id()) return *element_.id();
    }
    return RendererBase::id();
  }

 private:
  T element_;
};

}  // namespace quillet

#pragma once

// Which elements lie under a point, a rectangle or a polygon: the candidates
// are narrowed by their bounds, then each one's hit calculator answers; with
// many candidates the tests run in a background worker.

#include <application/bloc/document_runtime.h>
#include <application/bloc/document_state.h>
#include <application/renderers/hit_calculator.h>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>

namespace quillet {

class DocumentBloc;
class Workers;

// From this many candidates on, the tests leave the UI thread.
inline constexpr std::size_t kRayCastWorkerThreshold = 100;

struct RayCastOptions {
  // Only elements of the state's current collection, of its current layer.
  bool useCollection = false;
  bool useLayer = false;
  // None: touchAnywhere.
  std::optional<HitElementMode> hitElementMode;
  // The candidates; none: the runtime's renderers whose bounds meet the query's.
  std::optional<RendererList> renderers;
  // None: the bloc's state.
  DocumentStatePtr docState;
};

// The hit renderers in candidate (paint) order; empty unless the state is
// being edited and a runtime exists, and for a polygon that is empty or not
// finite. Workers: none runs every test on the calling thread.
QCoro::Task<RendererList> rayCastPolygon(Workers* workers, DocumentStatePtr state,
                                         std::shared_ptr<DocumentRuntime> runtime, Polygon polygon,
                                         RayCastOptions options);
// The rectangle's corners (top-left, top-right, bottom-right, bottom-left)
// turned by `rotation` degrees about its centre.
Polygon rotatedRectPolygon(const QRectF& rect, double rotation);
// The same test at once on the calling thread, over the given renderers (the
// page's, as the runtime holds them), for input that needs its answer now.
RendererList rayCastPolygonNow(const DocumentStatePtr& state, const RendererList& renderers, Polygon polygon,
                               const RayCastOptions& options = {});
// The rectangle's corners turned by `rotation` degrees about its centre. An
// infinite rectangle stands for everything: it becomes the bounds of all the
// runtime's renderers.
QCoro::Task<RendererList> rayCastRect(Workers* workers, DocumentStatePtr state,
                                      std::shared_ptr<DocumentRuntime> runtime, QRectF rect, double rotation,
                                      RayCastOptions options);

// The same on the bloc's state and runtime. rayCast tests a square of side
// 2 × radius about the point, upright on screen under the camera's rotation
// (radians).
QCoro::Task<RendererList> rayCast(const DocumentBloc& bloc, Workers* workers, QPointF point, double radius,
                                  double cameraRotation, RayCastOptions options = {});
QCoro::Task<RendererList> rayCastRect(const DocumentBloc& bloc, Workers* workers, QRectF rect, double rotation,
                                      RayCastOptions options = {});
QCoro::Task<RendererList> rayCastPolygon(const DocumentBloc& bloc, Workers* workers, Polygon polygon,
                                         RayCastOptions options = {});

}  // namespace quillet

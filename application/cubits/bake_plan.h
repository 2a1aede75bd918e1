#pragma once

#include <application/models/viewport.h>
#include <quillet_api/models/page/document_page.h>

#include <optional>

#include <QRectF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace quillet {

// What a bake is asked to make: the camera geometry and look of the images.
struct BakeTarget {
  // The document rectangle the images are to cover.
  QRectF rect;
  // Their logical size and the improved camera position they are made at.
  QSizeF logicalSize;
  QPointF position;
  // Their pixel size.
  QSize pixels;
  double scale = 1;
  double pixelRatio = 1;
  RenderResolution resolution = RenderResolution::performance;
  QSet<QString> invisibleLayers;
  // Some renderer's state differs from the one the images were made with.
  bool statesChanged = false;
  // Asked for by the caller: paint the current layer's image afresh, and
  // the layer images above and below it as well.
  bool reset = false;
  bool resetAllLayers = false;
  // The page has renderers at all, and some of them are not in the images.
  bool hasRenderers = true;
  bool hasUnbaked = true;
};

struct BakePlan {
  enum class Action {
    // No renderer at all: the empty page is painted live.
    paintLive,
    // The images already show everything: nothing to do.
    keep,
    bake,
  };
  Action action = Action::bake;
  // The camera geometry or the look differs from the images'.
  bool viewChanged = false;
  // Paint the current layer's image from nothing instead of drawing the
  // unbaked renderers over the old one.
  bool reset = false;
  bool resetAllLayers = false;
};

// The reuse and reset decisions of one bake, from the viewport shown now and
// the images asked for. Pure, so every decision can be checked in a table.
BakePlan planBake(const CameraViewport& current, const BakeTarget& target);

// The ids of the layers whose renderers the images below and above the
// current layer hold (the current layer's go to the main image); with no
// layer of that id, every layer with an id is below.
struct LayerSides {
  QSet<QString> below, above;
};
LayerSides layerSides(const DocumentPage& page, const std::optional<QString>& currentLayer);

}  // namespace quillet

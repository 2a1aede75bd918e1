/*
 * Looks up parts of a page, collects its content and sources, and builds a copy with one layer
 * changed. The lookups scan in page order and return a copy of the first match. Where nothing
 * matches, getLayer and getOriginWaypoint supply a default object, while the others return an
 * empty optional.
 */
#include <quillet_api/models/page/document_page.h>

#include <QSet>

namespace quillet {

List<PadElement> DocumentPage::content() const {
  std::vector<PadElement> all;
  for (const auto& layer : layers()) all.insert(all.end(), layer.content().begin(), layer.content().end());
  return List<PadElement>(std::move(all));
}

DocumentLayer DocumentPage::getLayer(const std::optional<QString>& id) const {
  for (const auto& layer : layers())
    if (layer.id() == id) return layer;
  // This new layer is not part of the page; mapLayer is what adds one.
  return DocumentLayer({.id = id});
}

DocumentPage DocumentPage::mapLayer(const std::optional<QString>& id,
                                    const std::function<DocumentLayer(const DocumentLayer&)>& fn) const {
  std::vector<DocumentLayer> mapped;
  mapped.reserve(layers().size() + 1);
  bool found = false;
  for (const auto& layer : layers()) {
    // The loop goes on after a match, so fn runs for each layer with this id, unlike getLayer,
    // which stops at the first.
    if (layer.id() == id) {
      mapped.push_back(fn(layer));
      found = true;
    } else {
      mapped.push_back(layer);
    }
  }
  // With no match, fn gets an empty layer with the id and its result goes last, so fn runs at
  // least once.
  if (!found) mapped.push_back(fn(DocumentLayer({.id = id})));
  return withLayers(List<DocumentLayer>(std::move(mapped)));
}

std::optional<Area> DocumentPage::getAreaByName(const QString& name) const {
  for (const auto& area : areas())
    if (area.name() == name) return area;
  return std::nullopt;
}

QStringList DocumentPage::getAreaNames() const {
  QStringList names;
  QSet<QString> seen;
  for (const auto& area : areas()) {
    // The set answers the membership test while the list keeps the order of first appearance.
    if (seen.contains(area.name())) continue;
    seen.insert(area.name());
    names.push_back(area.name());
  }
  return names;
}

std::optional<AnimationTrack> DocumentPage::getAnimation(const QString& name) const {
  for (const auto& track : animations())
    if (track.name() == name) return track;
  return std::nullopt;
}

std::optional<Waypoint> DocumentPage::getWaypointByName(const std::optional<QString>& name) const {
  for (const auto& waypoint : waypoints())
    if (waypoint.name() == name) return waypoint;
  return std::nullopt;
}

Waypoint DocumentPage::getOriginWaypoint() const {
  // The origin is the waypoint without a name; failing that, position (0, 0) at scale 1 is used.
  if (auto origin = getWaypointByName(std::nullopt)) return *origin;
  return Waypoint({.position = QPointF(0, 0), .scale = 1.0});
}

List<QString> DocumentPage::sources() const {
  std::vector<QString> out;
  QSet<QString> seen;
  const auto add = [&](const List<QString>& sources) {
    for (const auto& source : sources) {
      if (seen.contains(source)) continue;
      seen.insert(source);
      out.push_back(source);
    }
  };
  // Backgrounds are added before layers, so a source used by both keeps its place among the
  // backgrounds.
  for (const auto& background : backgrounds()) add(background.sources());
  for (const auto& layer : layers())
    for (const auto& element : layer.content()) add(element.sources());
  return List<QString>(std::move(out));
}

}  // namespace quillet

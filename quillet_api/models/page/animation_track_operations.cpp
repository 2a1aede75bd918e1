/*
 * Computes the camera position, zoom and rotation of a track at a given frame. Each method passes
 * interpolate a getter and a blend function, and neighbours picks the surrounding keys from those
 * that set that one property. The three values are therefore interpolated independently, and a key
 * that lacks one of them is skipped for it. The result is empty when no key sets the property.
 */
#include <quillet_api/models/page/animation_track.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillet {

namespace {

// Points into the entries of the AnimationKeys it was made from, so it must not outlive them.
struct Neighbours {
  const AnimationKey* previous;
  const AnimationKey* next;
  std::int64_t previousFrame;
  std::int64_t nextFrame;
};

// The nearest keys before and after frame among those that set the property.
template <class Get>
std::optional<Neighbours> neighbours(const AnimationKeys& keys, std::int64_t frame, Get get) {
  std::vector<const AnimationKeys::Entry*> setting;
  for (const auto& entry : keys)
    if ((entry.second.*get)().has_value()) setting.push_back(&entry);
  if (setting.empty()) return std::nullopt;
  // Keys come in insertion order, while the scans below rely on ascending frames.
  std::stable_sort(setting.begin(), setting.end(), [](auto* a, auto* b) { return a->first < b->first; });
  const auto make = [](const AnimationKeys::Entry* a, const AnimationKeys::Entry* b) {
    return Neighbours{&a->second, &b->second, a->first, b->first};
  };
  if (setting.size() == 1) return make(setting.front(), setting.front());
  const AnimationKeys::Entry* previous = nullptr;
  for (auto* entry : setting)
    if (entry->first <= frame) previous = entry;
  // Before the first key both sides are that key, which makes interpolate return its value
  // unchanged; the last return does the same after the last key.
  if (!previous) return make(setting.front(), setting.front());
  // On a key's own frame this finds the same entry as previous, because frames are unique.
  for (auto* entry : setting)
    if (entry->first >= frame) return make(previous, entry);
  return make(previous, previous);
}

// The property at frame: a key's own value on it or outside the keys' range,
// else blend(previous, next, t) with t the frame's place between them.
template <class Get, class Blend>
auto interpolate(const AnimationKeys& keys, std::int64_t frame, Get get, Blend blend)
    -> std::remove_cvref_t<decltype((std::declval<AnimationKey>().*get)())> {
  const auto n = neighbours(keys, frame, get);
  if (!n) return std::nullopt;
  const auto a = *((*n->previous).*get)();
  // Must come before the division, which would otherwise be by zero.
  if (n->previousFrame == n->nextFrame) return a;
  // With keys at 10 and 30, frame 15 gives t = 5 / 20 = 0.25.
  const double t = double(frame - n->previousFrame) / double(n->nextFrame - n->previousFrame);
  return blend(a, *((*n->next).*get)(), t);
}

// The floating-point remainder made non-negative.
double positiveMod(double a, double b) {
  // std::fmod keeps the sign of a, so a negative remainder is shifted up by b.
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

}  // namespace

std::optional<QPointF> AnimationTrack::interpolateCameraPosition(std::int64_t frame) const {
  return interpolate(keys(), frame, &AnimationKey::cameraPosition, [](QPointF a, QPointF b, double t) {
    return QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
  });
}

std::optional<double> AnimationTrack::interpolateCameraZoom(std::int64_t frame) const {
  return interpolate(keys(), frame, &AnimationKey::cameraZoom,
                     [](double a, double b, double t) { return a + (b - a) * t; });
}

std::optional<double> AnimationTrack::interpolateCameraRotation(std::int64_t frame) const {
  return interpolate(keys(), frame, &AnimationKey::cameraRotation, [](double a, double b, double t) {
    constexpr double pi = std::numbers::pi;
    // Wraps the difference into -pi to pi to turn the short way round: from 3.0 to -3.0 the raw
    // difference is -6, but d is about 0.283.
    const double d = positiveMod(b - a + pi, 2 * pi) - pi;
    // The blended angle is wrapped into the same range; a key's own value is returned by
    // interpolate as stored, without wrapping.
    return positiveMod(a + d * t + pi, 2 * pi) - pi;
  });
}

}  // namespace quillet

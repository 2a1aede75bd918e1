/*
 * Computes slide edits on a track by rebuilding its key list with shifted or rescaled frames and
 * deriving a matching duration. Insertion shifts keys directly, as its moves cannot create a
 * collision. Removal and retiming can bring keys together, so they feed keys in frame order
 * through a collector that merges those meeting on one frame. Both first locate neighbouring
 * slides from the sorted breakpoint frames.
 */
#include <application/helpers/presentation_slides.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillet {

namespace {

using Entry = AnimationKeys::Entry;

// Merging depends on this order: when two keys meet, the one visited second counts as the later
// and its values win.
std::vector<Entry> sortedByFrame(const AnimationTrack& track) {
  std::vector<Entry> entries(track.keys().begin(), track.keys().end());
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  return entries;
}

// Places keys in the order given; one that lands on a taken frame merges
// into the key there.
class KeyCollector {
 public:
  void add(std::int64_t frame, const AnimationKey& key) {
    auto [it, inserted] = keys_.try_emplace(frame, key);
    if (!inserted) it->second = mergeAnimationKeys(it->second, key);
  }
  std::int64_t lastFrame() const { return keys_.empty() ? 0 : std::max<std::int64_t>(keys_.rbegin()->first, 0); }
  AnimationKeys keys() const { return AnimationKeys(std::vector<Entry>(keys_.begin(), keys_.end())); }

 private:
  std::map<std::int64_t, AnimationKey> keys_;
};

// Halves away from zero.
std::int64_t roundToFrame(double value) { return std::int64_t(std::llround(value)); }

}  // namespace

AnimationKey mergeAnimationKeys(const AnimationKey& earlier, const AnimationKey& later) {
  // View width and height are taken as a pair from one key, chosen by whether the later key has a
  // width.
  return AnimationKey({.cameraPosition = later.cameraPosition() ? later.cameraPosition() : earlier.cameraPosition(),
                       .cameraZoom = later.cameraZoom() ? later.cameraZoom() : earlier.cameraZoom(),
                       .cameraRotation = later.cameraRotation() ? later.cameraRotation() : earlier.cameraRotation(),
                       .breakpoint = earlier.breakpoint() || later.breakpoint(),
                       .viewWidth = later.viewWidth() ? later.viewWidth() : earlier.viewWidth(),
                       .viewHeight = later.viewWidth() ? later.viewHeight() : earlier.viewHeight()});
}

std::vector<std::int64_t> presentationSlideFrames(const AnimationTrack& track) {
  std::vector<std::int64_t> frames;
  for (const auto& [frame, key] : track.keys())
    if (key.breakpoint()) frames.push_back(frame);
  // Callers rely on ascending order for the binary search and for reading a slide's neighbours.
  std::sort(frames.begin(), frames.end());
  return frames;
}

AnimationTrack insertPresentationSlide(const AnimationTrack& track, std::int64_t frame, std::int64_t gap,
                                       const AnimationKey& key) {
  gap = std::max<std::int64_t>(gap, 1);
  std::vector<Entry> entries;
  entries.reserve(track.keys().size() + 1);
  for (const auto& [at, existing] : track.keys()) entries.emplace_back(at > frame ? at + gap : at, existing);
  // This frame is free: keys up to frame stay put and the others land past frame + gap. With frame
  // 0 and gap 12, keys 0, 10, 24 become 0, 22, 36 and the new one takes 12.
  entries.emplace_back(frame + gap, key.withBreakpoint(true));
  return track.withKeys(AnimationKeys(std::move(entries)))
      .withDuration(std::max<std::int64_t>(frame, track.duration()) + gap);
}

AnimationTrack removePresentationSlide(const AnimationTrack& track, std::int64_t frame) {
  const std::vector<std::int64_t> slides = presentationSlideFrames(track);
  const auto found = std::find(slides.begin(), slides.end(), frame);
  // Guarantees the neighbour read below: slides[1] for the first slide, the preceding entry
  // otherwise.
  if (found == slides.end() || slides.size() < 2) return track;
  const bool first = found == slides.begin();
  const std::int64_t gap = first ? slides[1] - frame : frame - *(found - 1);
  KeyCollector collector;
  for (const auto& [at, key] : sortedByFrame(track)) {
    if (at == frame) continue;
    if (at < frame) {
      collector.add(at, key);
      continue;
    }
    // The first slide's transition would otherwise slide in front of it
    // (below 0 for a slide at 0); later slides' keys stay past the previous one.
    collector.add(first ? std::max(at - gap, frame) : at - gap, key);
  }
  // Keys before the slide don't move, so subtracting the gap could end the track too early: slides
  // 0 and 24 with a key at 20 and duration 24 would give 0, and the last key raises it to 20.
  return track.withKeys(collector.keys())
      .withDuration(std::max<std::int64_t>(collector.lastFrame(), track.duration() - gap));
}

AnimationTrack setPresentationTransitionDuration(const AnimationTrack& track, std::int64_t duration,
                                                 std::int64_t frame) {
  const std::vector<std::int64_t> slides = presentationSlideFrames(track);
  const auto next = std::upper_bound(slides.begin(), slides.end(), frame);
  if (next == slides.end()) return track;
  duration = std::max<std::int64_t>(duration, 1);
  // At least 1, since next lies strictly after frame, so the division below never has a zero
  // divisor.
  const std::int64_t old = *next - frame;
  if (duration == old) return track;
  KeyCollector collector;
  for (const auto& [at, key] : sortedByFrame(track)) {
    if (at > frame && at <= *next) {
      // Shrinking 24 frames to 12 from frame 0 puts a key at 12 on 12 / 24 * 12 = 6. The lower
      // clamp of 1 keeps rounded-down keys off the starting frame.
      const std::int64_t r = roundToFrame(double(at - frame) / double(old) * double(duration));
      collector.add(frame + std::clamp<std::int64_t>(r, 1, duration), key);
    } else if (at > *next) {
      collector.add(at + duration - old, key);
    } else {
      collector.add(at, key);
    }
  }
  return track.withKeys(collector.keys())
      .withDuration(std::max<std::int64_t>(frame + duration, track.duration() + duration - old));
}

}  // namespace quillet

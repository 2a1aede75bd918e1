#pragma once

// Slide edits of a presentation track: a slide is a key marked as a
// breakpoint, the frames up to the next slide its transition. Each function
// returns a new track (the same one when nothing changes); only the keys and
// the duration ever change. Frames, gaps and durations are frame counts.

#include <quillet_api/models/page/animation_track.h>

#include <cstdint>
#include <vector>

namespace quillet {

// The frames of the slide keys, ascending.
std::vector<std::int64_t> presentationSlideFrames(const AnimationTrack& track);

// A slide with the camera of key at frame + gap (gap at least 1); every key
// after frame moves gap frames later.
AnimationTrack insertPresentationSlide(const AnimationTrack& track, std::int64_t frame, std::int64_t gap,
                                       const AnimationKey& key);

// Takes the slide at frame out together with its gap: the transition into it
// or, for the first slide, the one to the next slide. Later keys move back
// by the gap; keys of the first slide's transition gather on its frame, so no
// key moves before the removed slide or below 0. Keys that meet on one frame
// are merged (see mergeAnimationKeys), never dropped. Unchanged when frame is
// no slide or the only one.
AnimationTrack removePresentationSlide(const AnimationTrack& track, std::int64_t frame);

// Stretches or shrinks the transition from the slide at frame to the next
// slide to duration frames (at least 1), moving the keys in it
// proportionally and the later ones by the difference. Unchanged when no
// slide follows or the length stays.
AnimationTrack setPresentationTransitionDuration(const AnimationTrack& track, std::int64_t duration,
                                                 std::int64_t frame);

// Two keys that land on one frame: every camera value the later key sets
// wins, the earlier key fills in the others, and the result is a slide when
// either was one.
AnimationKey mergeAnimationKeys(const AnimationKey& earlier, const AnimationKey& later);

}  // namespace quillet

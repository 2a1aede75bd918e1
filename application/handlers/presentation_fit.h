#pragma once

// A presentation key frames what its maker saw: the camera's top-left corner
// and zoom over a view of the size it records. Played in another view (a
// full screen, a resized window), that framing is scaled to fill the view,
// centred, its aspect kept, so a slide shows what it was made to show.

#include <quillet_api/models/page/animation_track.h>

#include <QSizeF>

namespace quillet {

// The key framed for a view of this logical size; unchanged when the key
// lacks its position, zoom or view size, or the view is empty.
AnimationKey fitPresentationKey(const AnimationKey& key, QSizeF view);

// Every key of the track fitted to the view.
AnimationTrack fitPresentationTrack(const AnimationTrack& track, QSizeF view);

}  // namespace quillet

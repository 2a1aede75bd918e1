#pragma once

// What the navigator's pages read and drive of the open editor.

#include <QSizeF>

#include <functional>

namespace quillet {

class DocumentBloc;
class EditorViewCubit;
class SettingsCubit;
class TransformCubit;

struct NavigatorSources {
  DocumentBloc& bloc;
  TransformCubit& transform;
  EditorViewCubit& view;
  // None: the settings' defaults.
  SettingsCubit* settings = nullptr;
  // The canvas's size, for fitting an area into it.
  std::function<QSizeF()> viewportSize;
  // A new baked image after a jump of the camera.
  std::function<void()> bake;
  bool embedded = false;
};

}  // namespace quillet

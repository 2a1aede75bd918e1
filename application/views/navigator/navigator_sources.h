#pragma once

// What the navigator's pages read and drive of the open editor.

#include <tov_file_system_api/location/asset_location.h>

#include <QSizeF>

#include <functional>

namespace quillet {

class DocumentBloc;
class HandlerHost;
struct CameraConstraints;
class EditorController;
class PageNavigator;
class EditorViewCubit;
class QuilletFileSystem;
class SettingsCubit;
class ToolCubit;
class TransformCubit;
class UserMessages;
class Workers;
struct ReadOnlyPreview;

struct NavigatorSources {
  DocumentBloc& bloc;
  TransformCubit& transform;
  EditorViewCubit& view;
  // None: the settings' defaults.
  SettingsCubit* settings = nullptr;
  // The canvas's size, for fitting an area into it.
  std::function<QSizeF()> viewportSize;
  // The limits of the camera, for stepping from area to area; none: the
  // current page's areas without limits.
  std::function<CameraConstraints()> cameraConstraints;
  // Asks the user for names (a new neighbouring area's); none: the default name.
  HandlerHost* host = nullptr;
  // A new baked image after a jump of the camera.
  std::function<void()> bake;
  bool embedded = false;
  // The tool runtime and its controller, for placing a component; the
  // file system, for the packs. None where a caller has no editor.
  ToolCubit* tools = nullptr;
  EditorController* controller = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  // For the files page: the routes to open another document through, where
  // messages go, and where the open document is stored (empty when new).
  PageNavigator* pages = nullptr;
  UserMessages* messages = nullptr;
  std::function<AssetLocation()> documentLocation;
  // The files page's read-only editor of another file; none: files open in
  // place of this one without a preview.
  std::function<QWidget*(const ReadOnlyPreview& preview, QWidget* parent)> previewDocument;
  // Where previews are read and painted; none: on the UI thread.
  Workers* workers = nullptr;
};

}  // namespace quillet

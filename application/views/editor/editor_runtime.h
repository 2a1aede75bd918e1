#pragma once

// What the editor page holds while one document is open: the document bloc,
// its save holder, the camera and the canvas. The page builds it through an
// `EditorRuntimeFactory`: the editor controller and canvas of
// `createEditorRuntime`.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace quillet {

class EditorController;

class Chordkit;
class DocumentBloc;
class DocumentSaveCubit;
class EditorInputCubit;
class EditorViewCubit;
class FontService;
class HandlerHost;
class QuilletFileSystem;
class Scheduler;
class SettingsCubit;
class ToolCubit;
class TransformCubit;
class UserMessages;
class WindowCubit;
class Workers;
struct CameraConstraints;
struct EditorOpening;
struct ShortcutIntent;

class NetworkingService;

class EditorRuntime {
 public:
  virtual ~EditorRuntime() = default;

  virtual DocumentBloc& bloc() = 0;
  virtual DocumentSaveCubit& saveCubit() = 0;
  virtual TransformCubit& transform() = 0;
  // The input holder (pens seen, stylus-only input); none without canvas input.
  virtual EditorInputCubit* input() { return nullptr; }
  // The tool runtime and the view options; none without the full controller
  // (then the page shows no tool bar and keeps its own view options).
  virtual ToolCubit* tools() { return nullptr; }
  virtual EditorViewCubit* view() { return nullptr; }
  // The canvas, owned by the parent from then on; asked once per runtime.
  virtual QWidget* createCanvas(QWidget* parent) = 0;
  // Ends once the input and the edits already under way have reached the
  // document, so what it holds is all the user did.
  virtual QCoro::Task<> settle();
  // The view state (camera, page, tool) still waits to be written.
  virtual bool hasPendingViewState() const { return false; }
  virtual QCoro::Task<> saveViewState() { co_return; }
  // The view state is never written: the document shown is given up.
  virtual void discardViewState() {}
  // A text field or the current tool edits text: editor shortcuts stay off.
  virtual bool isEditingText() const { return false; }
  // Where the canvas sends the intents its pointer shortcuts name; true when
  // an action took it.
  virtual void setIntentHandler(std::function<bool(const ShortcutIntent& intent)> handler) { (void)handler; }
  // A new baked image of the canvas's viewport, after a finished camera
  // change from the chrome; a runtime without baked images does nothing.
  virtual void bakeViewport() {}
  // What every camera change of the chrome goes through: the view locks, the
  // viewport limits and the content; none without a full editor.
  virtual CameraConstraints cameraConstraints() const;
  // What the tool handlers reach of this editor; none without a full editor.
  virtual HandlerHost* handlerHost() { return nullptr; }
  // The editor controller of a full runtime; none otherwise.
  virtual EditorController* controller() { return nullptr; }
  // Selects the tool at that place of the tool bar, as the user would.
  virtual void changeTool(int index) { (void)index; }
  // Opens the catalogue of tools and imports; false where there is none.
  virtual bool openAddDialog() { return false; }
  // The document's collaboration service; none without a full editor.
  virtual NetworkingService* networking() { return nullptr; }
  // The first-frame start of the opened document.
  virtual QCoro::Task<> start() = 0;
  // Writes what is pending and closes every holder; once.
  virtual QCoro::Task<> close() = 0;
};

// What a runtime may use; all outlive the editor page.
struct EditorRuntimeContext {
  SettingsCubit* settings = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  WindowCubit* windowCubit = nullptr;
  Scheduler* scheduler = nullptr;
  Workers* workers = nullptr;
  // The shortcut registry; none in tests without keys.
  Chordkit* shortcuts = nullptr;
  double pixelRatio = 1;
  // Where messages for the user are shown; only logged where none.
  UserMessages* messages = nullptr;
  // The run's fonts; none in tests that lay out no pack fonts.
  FontService* fonts = nullptr;
  // Told how far a large first page is made (0 to 1) while it loads.
  std::function<void(double)> loadProgress;
};

// May wait (reading the view state, setting renderers up); throws with a
// readable message when the document cannot be shown.
using EditorRuntimeFactory = std::function<QCoro::Task<std::unique_ptr<EditorRuntime>>(
    const EditorOpening& opening, const EditorRuntimeContext& context)>;

}  // namespace quillet

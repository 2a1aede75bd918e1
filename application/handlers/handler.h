#pragma once

#include <application/models/renderer_state.h>
#include <application/handlers/event_context.h>
#include <application/handlers/pointer_event.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/tool/tool.h>

#include <QHash>
#include <QSet>
#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class RendererBase;
class TextInputClient;
struct CameraViewport;

// What the tool runtime does with a handler once its tool is chosen.
enum class SelectState {
  none,    // the tool acted on its own
  normal,  // installed as the active handler
  toggle,  // switched on or off among the toggled handlers
};

// How the tool's button shows.
enum class ToolStatus { disabled, normal, selected };

// A handler's option bar: a plain description that the editor screen turns
// into controls (the handlers stay free of widgets).
struct HandlerToolbar {
  virtual ~HandlerToolbar() = default;
  // The height the editor gives the bar; its width is what the bar needs.
  virtual int preferredHeight() const { return 48; }
  // Whether the bar shows the same as another one, so that the shown
  // controls are kept; callbacks are not compared.
  virtual bool sameAs(const HandlerToolbar& other) const { return this == &other; }
};

// The keyboard requests a handler answers on the canvas.
enum class HandlerIntent { pasteText, selectAllText, copySelection, cutSelection, deleteSelection };
using HandlerActions = std::map<HandlerIntent, std::function<void()>>;

using Renderers = std::vector<std::shared_ptr<RendererBase>>;

// A number the tool's property panel edits with an exact slider.
struct RuntimeSliderProperty {
  QString header;
  double value = 0;
  double min = 0;
  double max = 1;
  int fractionDigits = 2;
  // What the reset button goes back to; none shows no reset button.
  std::optional<double> defaultValue;
  std::optional<double> step;
  double fieldWidth = 80;
  bool clamp = false;
  // When the user finishes a change.
  std::function<void(double)> onChangeEnd;
};
using RuntimeProperties = std::vector<RuntimeSliderProperty>;

// The input handler of one tool record: it turns pointer, gesture and tap
// input into document events, foregrounds, an option bar, a cursor and
// renderer states. Every operation has a default that does nothing.
class Handler {
 public:
  explicit Handler(Tool tool) : tool_(std::move(tool)) {}
  virtual ~Handler() = default;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // A new handler of the class for the record's kind.
  static std::unique_ptr<Handler> fromTool(const Tool& tool);

  const Tool& tool() const { return tool_; }
  // Takes a changed record of the same kind in place; false (and nothing
  // changed) for another kind, or when the handler holds state the new
  // record contradicts, so that the caller builds a new handler.
  virtual bool replaceTool(const Tool& tool) {
    if (!tool.sameKind(tool_)) return false;
    tool_ = tool;
    return true;
  }

  virtual std::optional<Qt::CursorShape> cursor() const { return std::nullopt; }
  virtual QHash<QString, RendererState> rendererStates() const { return {}; }

  virtual void onPointerDown(const PointerEvent& event, const EventContext& context) { (void)event, (void)context; }
  virtual void onPointerMove(const PointerEvent& event, const EventContext& context) { (void)event, (void)context; }
  virtual void onPointerUp(const PointerEvent& event, const EventContext& context) { (void)event, (void)context; }
  virtual void onPointerHover(const PointerEvent& event, const EventContext& context) { (void)event, (void)context; }
  virtual bool canChange(const PointerEvent& event, const EventContext& context) {
    (void)event, (void)context;
    return true;
  }
  // True keeps the gesture for the handler; false leaves it to the camera.
  virtual bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
    (void)details, (void)context;
    return true;
  }
  virtual void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
    (void)details, (void)context;
  }
  virtual void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) { (void)details, (void)context; }
  // The coordinator took the gesture as a camera move instead.
  virtual void onScaleStartAbort(const EventContext& context) { (void)context; }
  virtual void onTapUp(const TapUpDetails& details, const EventContext& context) { (void)details, (void)context; }
  virtual void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
    (void)details, (void)context;
  }
  virtual void onLongPressDown(const LongPressDetails& details) { (void)details; }
  virtual void onLongPressEnd(const LongPressDetails& details, const EventContext& context) {
    (void)details, (void)context;
  }
  // A right click with the mouse at that position.
  virtual void onContextMenu(QPointF localPosition, const EventContext& context) {
    onSecondaryTapUp(TapUpDetails{PointerDeviceKind::mouse, localPosition}, context);
  }

  virtual SelectState onSelected(HandlerHost& host) {
    (void)host;
    return SelectState::normal;
  }
  virtual ToolStatus getStatus(HandlerHost& host) const {
    (void)host;
    return ToolStatus::normal;
  }
  // An icon name; none shows the tool kind's own.
  virtual std::optional<QString> getIcon(HandlerHost& host) const {
    (void)host;
    return std::nullopt;
  }
  virtual std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) {
    (void)host;
    return nullptr;
  }
  // Paste and select-all forward to the application's commands.
  virtual HandlerActions getActions(HandlerHost& host);
  // Built anew on every call; the tool runtime owns and disposes them.
  virtual Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) {
    (void)host, (void)page, (void)area;
    return {};
  }
  // What the tool's property panel shows beside the record's own fields.
  virtual RuntimeProperties getRuntimeProperties(HandlerHost& host) {
    (void)host;
    return {};
  }
  virtual bool isEditingText() const { return false; }
  // An edit under way that the document does not hold yet (a label being
  // typed). Every save writes it first, as dispose would, while the edit
  // goes on: the file then holds what the user sees.
  virtual bool hasPendingEdit() const { return false; }
  virtual void commitPendingEdit(HandlerHost& host) { (void)host; }
  // What the canvas's keyboard and input method talk to while the handler
  // edits text; none for handlers that edit none.
  virtual TextInputClient* textInputClient() { return nullptr; }
  virtual void resetInput(HandlerHost& host) { (void)host; }
  virtual void dispose(HandlerHost& host) { (void)host; }

  // Elements of these ids are about to be placed (by an import the user
  // placed): a handler with a selection takes them as its selection.
  virtual void selectWhenCreated(const QSet<QString>& ids) { (void)ids; }
  // True asks the tool runtime to rebuild the foregrounds.
  virtual bool onRenderersCreated(const Renderers& renderers) {
    (void)renderers;
    return false;
  }
  virtual bool onRendererUpdated(const std::shared_ptr<RendererBase>& old, const Renderers& updated) {
    (void)old, (void)updated;
    return false;
  }
  virtual void onRenderersReloaded(const Renderers& renderers) { (void)renderers; }
  virtual void onViewportUpdated(const CameraViewport& viewport) { (void)viewport; }
  virtual void onDocumentUpdated(const DocumentLoadSuccessPtr& now, const DocumentLoadSuccessPtr& before) {
    (void)now, (void)before;
  }

  // Sends the handler's own record with new field values as a tool change;
  // nothing unless the document is being edited. The handler itself stays
  // as it is: the tool runtime builds a new one from the changed record.
  static bool changeTool(HandlerHost& host, Tool tool);

 private:
  Tool tool_;
};

// A handler of one tool kind, with its record typed.
template <class T>
class ToolHandler : public Handler {
 public:
  explicit ToolHandler(T data) : Handler(Tool(data)), data_(std::move(data)) {}
  const T& data() const { return data_; }
  bool replaceTool(const Tool& tool) override {
    const T* typed = tool.as<T>();
    if (typed == nullptr || !Handler::replaceTool(tool)) return false;
    data_ = *typed;
    return true;
  }

 private:
  T data_;
};

// An element built in the camera's unrotated frame, turned by the camera
// rotation (radians) about the document origin so it shows as drawn. The
// element itself when the rotation is 0 or it cannot be transformed.
PadElement orientCreatedElement(const PadElement& element, double rotation);

}  // namespace quillet

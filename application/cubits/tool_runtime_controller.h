#pragma once

#include <application/bloc/document_state.h>
#include <application/models/transform.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/tool/tool.h>

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

class HandlerHost;
class RendererCubit;

// The local participant's presence for a collaboration: pointer position in
// document coordinates, the elements being drawn and the display name.
struct NetworkingUser {
  QPointF cursor;
  std::vector<PadElement> foreground;
  QString name;
};

// What the tool runtime needs of the editor that owns it. The editor
// controller implements it.
class ToolRuntimeController {
 public:
  virtual ~ToolRuntimeController() = default;

  virtual bool isClosed() const = 0;
  // The document bloc's present state, of any kind.
  virtual DocumentStatePtr documentState() const = 0;
  // What handlers reach of the editor; null once the bloc is gone.
  virtual HandlerHost* handlerHost() = 0;
  virtual RendererCubit& rendererCubit() = 0;
  // False in an embedding that may not edit.
  virtual bool isEditable() const = 0;
  virtual void resetInputState() = 0;
  // Remembers the chosen tool for the next opening; nothing without a session.
  virtual void updateSelectedTool(const Tool& tool, int index) = 0;
  // The pointer's last position on the canvas, none before the first.
  virtual std::optional<QPointF> lastPointerPosition() const = 0;
  virtual CameraTransform camera() const = 0;
  // Hands the presence to the collaboration service; nothing without one.
  virtual void sendNetworkingUser(NetworkingUser user) = 0;
  virtual QString networkingName() const = 0;
};

}  // namespace quillet

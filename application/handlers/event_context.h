#pragma once

#include <application/handlers/handler_host.h>

#include <QSizeF>

namespace quillet {

// The context of one input event: the editor it happened in, the canvas
// size and the modifier keys held when the event arrived. Built anew for
// every event and never changed.
class EventContext {
 public:
  EventContext(HandlerHost& host, QSizeF viewportSize, bool shift = false, bool alt = false, bool ctrl = false)
      : host_(&host), viewportSize_(viewportSize), shift_(shift), alt_(alt), ctrl_(ctrl) {}

  HandlerHost& host() const { return *host_; }
  QSizeF viewportSize() const { return viewportSize_; }
  bool isShiftPressed() const { return shift_; }
  bool isAltPressed() const { return alt_; }
  bool isCtrlPressed() const { return ctrl_; }

  DocumentLoadSuccessPtr getState() const { return host_->state(); }
  std::optional<DocumentPage> getPage() const;
  CameraTransform getCameraTransform() const { return host_->camera(); }
  HandlerInputState getInputState() const { return host_->inputState(); }
  const QuilletSettings& getSettings() const { return host_->settings(); }
  double devicePixelRatio() const { return host_->camera().pixelRatio; }

  void refresh() const { host_->refresh(true); }
  void refreshForegrounds() const { host_->refreshForegrounds(); }
  void delayedBake() const { host_->delayedBake(); }
  void addDocumentEvent(DocumentEvent event) const { host_->addDocumentEvent(std::move(event)); }
  void addDocumentEvents(std::vector<DocumentEvent> events) const { host_->addDocumentEvents(std::move(events)); }
  void updateCursor(std::optional<Qt::CursorShape> cursor) const { host_->updateCursor(cursor); }

 private:
  HandlerHost* host_;
  QSizeF viewportSize_;
  bool shift_;
  bool alt_;
  bool ctrl_;
};

}  // namespace quillet

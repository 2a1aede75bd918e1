#pragma once

#include <application/handlers/handler.h>
#include <quillet_api/models/tool/selection_tools.h>

namespace quillet {

// A handler whose drags move the camera: it never takes a gesture, and shows
// the closed hand while the canvas is held.
template <class Base>
class GeneralHandHandler : public Base {
 public:
  using Base::Base;

  bool grabbing() const { return grabbing_; }
  std::optional<Qt::CursorShape> cursor() const override {
    return grabbing_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
  }
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override {
    (void)details;
    grab(context);
    return false;
  }
  // The canvas decided on a camera move before asking: the hand holds it all the same.
  void onScaleStartAbort(const EventContext& context) override { grab(context); }
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override {
    (void)details;
    grabbing_ = false;
    context.updateCursor(Qt::OpenHandCursor);
  }
  void dispose(HandlerHost& host) override {
    (void)host;
    grabbing_ = false;
  }

 private:
  void grab(const EventContext& context) {
    grabbing_ = true;
    context.updateCursor(Qt::ClosedHandCursor);
  }
  bool grabbing_ = false;
};

class HandHandler : public GeneralHandHandler<ToolHandler<HandTool>> {
 public:
  explicit HandHandler(HandTool tool = HandTool()) : GeneralHandHandler(std::move(tool)) {}
};

}  // namespace quillet

/*
 * Shows the sliders offered by the live handler of one tool and remakes them when that handler
 * changes. The work is in follow, which runs once during construction and again on each emission
 * of tools_: it looks the handler up, compares it with the one last shown and replaces the rows if
 * they differ. The handler is held weakly, so this widget does not keep it alive, while tools and
 * host are plain references that must outlive it.
 */
#include <application/selections/tools/handler_runtime_properties.h>

#include <application/cubits/editor_tool.h>
#include <application/selections/selection_controls.h>

#include <QPointer>
#include <QVBoxLayout>

namespace quillet {

HandlerRuntimeProperties::HandlerRuntimeProperties(ToolCubit& tools, HandlerHost& host, std::optional<QString> toolId,
                                                   QWidget* parent)
    : QWidget(parent), tools_(tools), host_(host), toolId_(std::move(toolId)) {
  setObjectName(QStringLiteral("handlerRuntimeProperties"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Needs the column layout from above, because new rows are added through layout().
  follow();
  // Becomes null when the widget is destroyed, so a late emission does nothing instead of calling
  // a dead object.
  QPointer<HandlerRuntimeProperties> self(this);
  subscription_ = tools_.subscribe([self](const auto&) {
    if (self) self->follow();
  });
}

void HandlerRuntimeProperties::follow() {
  // A tool without an id has no live handler of its own.
  const HandlerPtr handler = toolId_ && !tools_.isClosed() ? tools_.getHandlerForTool(
                                                                 Tool(HandTool()).withId(toolId_))
                                                           : nullptr;
  // The runtime emits on every foreground change; rows are remade only
  // when another handler is live.
  if (shownAny_ == bool(handler) && shown_.lock() == handler) return;
  shown_ = handler;
  // An expired handler and no handler both lock to null. This flag tells them apart, so the rows
  // of a handler that has died are still removed.
  shownAny_ = bool(handler);
  // Deletion waits for the event loop, as a signal from one of these rows may have led here.
  // Nested widgets go with their parents.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
  if (!handler) return;
  for (RuntimeSliderProperty& property : handler->getRuntimeProperties(host_)) {
    ExactSliderOptions options;
    options.header = property.header;
    options.min = property.min;
    options.max = property.max;
    options.fractionDigits = property.fractionDigits;
    options.defaultValue = property.defaultValue;
    options.step = property.step;
    options.fieldWidth = property.fieldWidth;
    options.clamp = property.clamp;
    layout()->addWidget(panelSlider(this, QStringLiteral("runtimeSlider"), property.value, options,
                                    std::move(property.onChangeEnd)));
  }
}

}  // namespace quillet

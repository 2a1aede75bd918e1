#pragma once

#include <async_state/core/subscription.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillet {

class Handler;
class HandlerHost;
class ToolCubit;

// The rows the live handler of one tool offers (the ruler's angle): the
// active or a toggled handler whose tool has that id. It follows the tool
// runtime, so the rows come and go as the tool becomes live or not.
class HandlerRuntimeProperties : public QWidget {
 public:
  HandlerRuntimeProperties(ToolCubit& tools, HandlerHost& host, std::optional<QString> toolId,
                           QWidget* parent = nullptr);

 private:
  void follow();

  ToolCubit& tools_;
  HandlerHost& host_;
  std::optional<QString> toolId_;
  std::weak_ptr<Handler> shown_;
  bool shownAny_ = false;
  Subscription subscription_;
};

}  // namespace quillet

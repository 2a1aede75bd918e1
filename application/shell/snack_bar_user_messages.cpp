/*
 * Turns a user message into a snack bar, moving its text, label and callback across before the
 * host takes it.
 */
#include <application/shell/snack_bar_user_messages.h>

#include <material_vireo/widgets/snack_bar.h>

#include <utility>

namespace quillet {

void SnackBarUserMessages::show(UserMessage message) {
  SnackBarMessage bar;
  bar.text = std::move(message.text);
  bar.actionLabel = std::move(message.actionLabel);
  bar.onAction = std::move(message.onAction);
  bar.duration = message.duration;
  host_.show(std::move(bar));
}

}  // namespace quillet

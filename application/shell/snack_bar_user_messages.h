#pragma once

#include <application/api/messages/user_messages.h>

namespace quillet {

class SnackBarHost;

// The messages for the user as the widget kit's snack bars of one area.
class SnackBarUserMessages final : public UserMessages {
 public:
  explicit SnackBarUserMessages(SnackBarHost& host) : host_(host) {}
  void show(UserMessage message) override;

 private:
  SnackBarHost& host_;
};

}  // namespace quillet

#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace quillet {

// How long a message of two sentences stays, long enough to read it.
inline constexpr std::chrono::milliseconds kReadingDuration = std::chrono::seconds(10);

// A short message for the user, shown over the window's content.
struct UserMessage {
  QString text;
  // A button beside the text when not empty; a tap runs `onAction`.
  QString actionLabel;
  std::function<void()> onAction;
  std::chrono::milliseconds duration = std::chrono::seconds(4);
};

// Where services and pages hand what the user must be told. Messages are
// shown one at a time, in the order given; one given before the window
// shows waits until it does. UI thread only.
class UserMessages {
 public:
  virtual ~UserMessages();
  virtual void show(UserMessage message) = 0;
};

}  // namespace quillet

#pragma once

#include <async_state/async/completer.h>

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

#include <qcoro/qcorotask.h>

namespace quillet {

// The one connection attempt of a client transport that every concurrent
// `init` shares: the first caller starts it, all of them wait for its end.
class OpeningAttempt {
 public:
  // True when no attempt ran: one is begun now and the caller opens.
  bool begin() {
    if (attempt_) return false;
    attempt_.emplace();
    return true;
  }
  bool running() const { return attempt_.has_value(); }

  // Waits for the attempt begun before.
  QCoro::Task<> wait() const {
    const Completer<> attempt = *attempt_;
    co_await attempt.wait();
  }

  void succeed() {
    if (auto attempt = std::exchange(attempt_, std::nullopt)) attempt->complete();
  }
  void fail(const QString& error) {
    if (auto attempt = std::exchange(attempt_, std::nullopt))
      attempt->fail(std::make_exception_ptr(std::runtime_error(error.toStdString())));
  }

 private:
  std::optional<Completer<>> attempt_;
};

}  // namespace quillet

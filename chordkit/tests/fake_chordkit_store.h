/*
 * Stands in for the shortcut store in tests. The test and the store share one Log: through it the
 * test counts loads, reads saved texts, makes saves fail, and completes answer to let waiting
 * loads finish.
 */
#pragma once

#include <chordkit/shortcut_manager/chordkit_store.h>

#include <async_state/async/completer.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quillet::test_support {

// A store in memory whose load answers when the test says so.
class FakeChordkitStore final : public ChordkitStore {
 public:
  struct Log {
    QStringList saved;
    int loads = 0;
    bool failSaves = false;
    Completer<std::optional<QString>> answer;
  };

  explicit FakeChordkitStore(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  QCoro::Task<std::optional<QString>> load() override {
    ++log_->loads;
    return log_->answer.wait();
  }
  QCoro::Task<> save(QString text) override {
    // The text is logged before the failure, so a failed save shows up too.
    log_->saved << text;
    if (log_->failSaves) throw std::runtime_error("disk full");
    co_return;
  }

 private:
  std::shared_ptr<Log> log_;
};

}  // namespace quillet::test_support

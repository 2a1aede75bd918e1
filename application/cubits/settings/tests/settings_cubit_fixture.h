#pragma once

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_window.h>
#include <async_state/async/completer.h>
#include <async_state/async/ready_task.h>
#include <async_state/core/failure.h>
#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillet::test_support {

inline List<QString> texts(std::initializer_list<const char*> items) {
  std::vector<QString> out;
  for (const char* item : items) out.push_back(QString::fromLatin1(item));
  return List<QString>(std::move(out));
}

// One change operation and the test of its field in a record.
struct FieldCase {
  const char* name;
  std::function<QCoro::Task<>(SettingsCubit&)> change;
  std::function<bool(const QuilletSettings&)> stored;
};

// A version that is known once the test completes it.
class PendingVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { return answer.wait(); }
  Completer<QString> answer;
};

// Records what the settings ask of the window. The title bar answers at once,
// or when the test completes `titleBarAnswer` once it is set.
class RecordingWindow final : public SettingsWindow {
 public:
  void setBrightness(WindowBrightness brightness) override { brightnesses.push_back(brightness); }
  QCoro::Task<> applyNativeTitleBar(bool native) override {
    titleBars.push_back(native);
    if (titleBarAnswer) return titleBarAnswer->wait();
    return readyTask();
  }
  std::vector<WindowBrightness> brightnesses;
  std::vector<bool> titleBars;
  std::optional<Completer<>> titleBarAnswer;
};

// A holder over the real JSON-file store in a temporary folder; every emitted
// record is kept in `emitted`.
class SettingsCubitTest : public ::testing::Test {
 protected:
  explicit SettingsCubitTest(QuilletSettings initial = {}) {
    store = std::make_unique<JsonFilePreferencesStore>(dir.filePath(QStringLiteral("prefs.json")), scheduler, workers);
    cubit = std::make_unique<SettingsCubit>(std::move(initial), *store, window, version);
    subscription = cubit->subscribe([this](const QuilletSettings& s) { emitted.push_back(s); });
  }

  // Waits for an operation's save to reach the file.
  void finish(QCoro::Task<> task) {
    TaskProbe<void> probe(std::move(task));
    scheduler.runDue();
    ASSERT_TRUE(probe.done());
    if (probe.failed()) FAIL() << describeException(probe.error()).toStdString();
  }
  // Starts the test from this change of the current record, saved and not counted in `emitted`.
  template <class Edit>
  void given(Edit edit) {
    finish(cubit->resetSettings([&](const QuilletSettings& current, const QuilletSettings&) { return edit(current); }));
    emitted.clear();
  }
  // Runs each change; its field must hold the value in the holder and in the store.
  void expectEachStored(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
      finish(c.change(*cubit));
      EXPECT_TRUE(c.stored(cubit->state())) << c.name;
      EXPECT_TRUE(c.stored(reread())) << c.name;
    }
  }
  // Removes a key behind the holder's back, to see whether the next save writes it.
  void dropKey(const char* key) {
    PreferenceChanges drop;
    drop.remove(QString::fromLatin1(key));
    finish(store->commit(std::move(drop)));
  }
  // The settings the next start reads from the store.
  QuilletSettings reread() const { return QuilletSettings::fromPreferences(*store); }

  QTemporaryDir dir;
  ManualScheduler scheduler;
  InlineWorkers workers;
  LogCapture log;
  RecordingWindow window;
  PendingVersion version;
  std::unique_ptr<JsonFilePreferencesStore> store;
  std::unique_ptr<SettingsCubit> cubit;
  std::vector<QuilletSettings> emitted;
  Subscription subscription;
};

}  // namespace quillet::test_support

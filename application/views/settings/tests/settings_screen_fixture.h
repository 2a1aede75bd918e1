#pragma once

// A shown window whose settings environment holds the settings holder and
// the real stores of a temporary data folder, for the settings screens; the
// dialogs they open are found by name and answered as a user would.

#include <async_state/tests/event_wait.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/settings_environment.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace quillet::test_support {

class SettingsScreenTest : public WidgetApplication, public StorageTest {
 protected:
  SettingsScreenTest() {
    environment.settings = cubit.get();
    environment.fileSystem = fs.get();
    provideSettingsEnvironment(window, &environment);
    window.resize(900, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  ~SettingsScreenTest() override {
    // A dialog may hold another; each goes once.
    QList<QPointer<QDialog>> open;
    for (QDialog* dialog : window.findChildren<QDialog*>()) open << dialog;
    for (const QPointer<QDialog>& dialog : open) delete dialog.data();
  }

  // Turns the manual clock and Qt's loop until `done` holds (or 20 s pass).
  template <class Done>
  bool settle(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
      scheduler.runDue();
      turnEventLoop();
    }
    return done();
  }
  // Turns the manual clock and Qt's loop until neither has had anything to
  // run for a while: for a check that something did not happen (a cancel),
  // whatever the answer set off has run by then. Waiting out the full limit
  // instead cost 20 s a check.
  void settleIdle() {
    QElapsedTimer clock;
    clock.start();
    for (int quiet = 0; quiet < 20 && clock.elapsed() < 20000;) {
      const std::optional<Duration> due = scheduler.nextDue();
      const bool timerDue = due && *due <= scheduler.now();
      scheduler.runDue();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      quiet = turnEventLoop() || timerDue ? 0 : quiet + 1;
    }
  }
  // The shown dialog of that name, if any.
  QDialog* dialogNamed(const char* name) {
    for (QDialog* dialog : window.findChildren<QDialog*>(QString::fromLatin1(name))) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  QDialog* waitForDialog(const char* name) {
    settle([&] { return dialogNamed(name) != nullptr; });
    return dialogNamed(name);
  }
  // Presses the yes or the no of a connection alert.
  static void answer(QDialog* alert, bool yes) {
    alert->findChild<QPushButton*>(yes ? QStringLiteral("alertYes") : QStringLiteral("alertNo"))->click();
  }

  QWidget window;
  SettingsEnvironment environment;
};

}  // namespace quillet::test_support

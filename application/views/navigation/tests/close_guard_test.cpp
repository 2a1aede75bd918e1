// The window's close request goes to the newest guard, which asks, saves or
// closes; the process ends only after the flush steps.

#include <application/views/navigation/close_guard.h>
#include <application/shell/tests/widget_application.h>

#include <async_state/async/completer.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace quillet {
namespace {

QCoro::Task<std::optional<CloseRequest>> noRequest() { co_return std::nullopt; }
QCoro::Task<std::optional<CloseRequest>> requestOf(CloseRequest request) { co_return request; }
QCoro::Task<std::optional<bool>> saveResult(std::optional<bool> result) { co_return result; }
QCoro::Task<std::optional<bool>> failingSave() {
  throw std::runtime_error("disk full");
  // Never reached, but the co_return makes this function a coroutine, so the exception is
  // delivered through the task instead of leaving the call itself.
  co_return true;
}
// Stays suspended until a test completes the answer, which stands in for a user who has not
// clicked yet.
QCoro::Task<CloseAnswer> answerFrom(Completer<CloseAnswer> answer) {
  auto waiting = answer.wait();
  co_return co_await waiting;
}
// Keeps only the pointer, so the log must outlive the task.
QCoro::Task<> recordFlush(std::vector<QString>* log) {
  log->push_back(QStringLiteral("flush"));
  co_return;
}

// A window with the root's guard; the dialog's answers are given by the test.
struct GuardRig : test_support::WidgetApplication {
  GuardRig() {
    guard = new CloseGuard(
        window,
        [this](QWidget*, const CloseRequest& request) {
          asked.push_back(request.message);
          // Each question appends its own completer; answer() takes them from the front, so the
          // oldest open question is answered first.
          pending.emplace_back();
          return answerFrom(pending.back());
        },
        [this](int code) { log.push_back(QStringLiteral("exit %1").arg(code)); });
    // The flush and the exit write to the same log, which lets a test check their order.
    guard->addFlush([this] { return recordFlush(&log); });
    // The root guard reports no request, so with no newer guard a close goes ahead without a
    // question.
    root = guard->onPreventClose(&window, [] { return noRequest(); });
  }

  CloseSubscription editorGuard(std::function<QCoro::Task<std::optional<bool>>()> onSave) {
    CloseRequest request{QStringLiteral("There are unsaved changes"), std::move(onSave)};
    // The request is captured by value because the guard may be asked on several closes; each call
    // makes a new task from the copy.
    return guard->onPreventClose(&window, [request] { return requestOf(request); });
  }

  // The window manager's close: the event the close button sends, then the
  // turn of the event loop that answers it.
  void closeWindow() {
    QCloseEvent event;
    QCoreApplication::sendEvent(&window, &event);
    // Delivers only the calls queued for the guard, so its reaction to the close has run on return
    // without turning the whole event loop.
    QCoreApplication::sendPostedEvents(guard, QEvent::MetaCall);
  }
  void answer(CloseAnswer a) {
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_FALSE(pending.empty());
    Completer<CloseAnswer> next = pending.front();
    // Removed before completing, so a follow-up question raised by the completion is not confused
    // with this one.
    pending.pop_front();
    next.complete(a);
  }
  bool exited() const { return std::find(log.begin(), log.end(), QStringLiteral("exit 0")) != log.end(); }

  QWidget window;
  CloseGuard* guard = nullptr;
  // Declared after the window and therefore destroyed before it.
  CloseSubscription root;
  std::vector<QString> asked;
  std::deque<Completer<CloseAnswer>> pending;
  std::vector<QString> log;
};

// The rig is a base class of its own so that a test can also create further rigs, as the save
// cases do.
class CloseGuardTest : public ::testing::Test, public GuardRig {};

TEST_F(CloseGuardTest, RootGuardAloneClosesAtOnceAfterTheFlush) {
  // A step whose owner is gone does not run.
  std::vector<QString> goneLog;
  {
    // Dies at the end of the block, before the window is asked to close.
    QObject owner;
    guard->addFlush([&goneLog] { return recordFlush(&goneLog); }, &owner);
  }
  closeWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return exited(); }, 5000));
  EXPECT_TRUE(asked.empty());
  // Comparing the whole log also shows that the flush and the exit happened once each.
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("flush"), QStringLiteral("exit 0")}));
  EXPECT_TRUE(goneLog.empty());
}

TEST_F(CloseGuardTest, TheFlushWaitsUntilTheButtonThatAskedIsDoneWithItsClick) {
  // The flush drops the page's views, the title bar's close button with
  // them: while its click is still handled it must stay.
  auto* button = new QPushButton(&window);
  bool clicking = false;
  // The flag is true just while close() runs inside the click handler, so a flush started from
  // there would record true.
  QObject::connect(button, &QPushButton::clicked, &window, [&] {
    clicking = true;
    window.close();
    clicking = false;
  });
  std::vector<bool> flushedWhileClicking;
  guard->addFlush([&] {
    flushedWhileClicking.push_back(clicking);
    delete button;
    return recordFlush(&log);
  });
  window.show();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exited(); }, 5000));
  // One entry, and false: the step ran once, after the handler had returned.
  EXPECT_EQ(flushedWhileClicking, std::vector<bool>{false});
}

TEST_F(CloseGuardTest, CancelKeepsTheWindowAndTheNextCloseAsksAgain) {
  // Registered after the root guard, so this one is the newest and gets the close request.
  CloseSubscription editor = editorGuard([] { return saveResult(true); });
  closeWindow();
  ASSERT_EQ(asked, std::vector<QString>{QStringLiteral("There are unsaved changes")});
  // A second click while the dialog is open opens no second one.
  closeWindow();
  EXPECT_EQ(asked.size(), 1u);
  answer(CloseAnswer::cancel);
  EXPECT_FALSE(exited());
  closeWindow();
  // The cancelled attempt is fully over: a new close asks again, where the second click above left
  // the count at 1.
  EXPECT_EQ(asked.size(), 2u);
  answer(CloseAnswer::discard);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exited(); }, 5000));
}

TEST_F(CloseGuardTest, SaveClosesOnlyWhenTheSaveSucceeded) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<std::optional<bool>>()> onSave;
    bool closes;
  };
  const std::vector<Case> cases{
      {"saved", [] { return saveResult(true); }, true},
      {"none counts as saved", [] { return saveResult(std::nullopt); }, true},
      {"no callback counts as saved", nullptr, true},
      {"not saved", [] { return saveResult(false); }, false},
      {"a failing save keeps the window", [] { return failingSave(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own rig, since the log, the open questions and the guard's state would
    // carry over from the previous one.
    GuardRig fresh;
    CloseSubscription editor = fresh.editorGuard(c.onSave);
    fresh.closeWindow();
    fresh.answer(CloseAnswer::save);
    if (c.closes) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.exited(); }, 5000));
    } else {
      // The user hears that the save failed and keeps the window.
      ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.asked.size() == 2; }, 5000));
      // Answers the second question, the one that reports the failure; the first was used up by
      // the save.
      fresh.answer(CloseAnswer::cancel);
      // Gives a wrongly queued exit the chance to run before the checks that there is none.
      QCoreApplication::processEvents();
      EXPECT_FALSE(fresh.exited());
      // The guard must be free again, or later close requests would go unanswered.
      EXPECT_FALSE(fresh.guard->isHandling());
    }
  }
}

TEST_F(CloseGuardTest, AFailedSaveSaysWhyAndOffersToDiscard) {
  std::vector<bool> canSave;
  auto* asking = new CloseGuard(
      window,
      [&](QWidget*, const CloseRequest& request) {
        asked.push_back(request.message);
        canSave.push_back(request.canSave);
        pending.emplace_back();
        return answerFrom(pending.back());
      },
      [this](int code) { log.push_back(QStringLiteral("exit %1").arg(code)); });
  CloseSubscription editor = asking->onPreventClose(&window, [] {
    return requestOf(CloseRequest{QStringLiteral("There are unsaved changes"), [] { return failingSave(); }});
  });
  asking->requestClose();
  answer(CloseAnswer::save);
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 5000));
  // The text after the colon is the what() of the exception thrown by failingSave.
  EXPECT_TRUE(asked.back().contains(QStringLiteral("could not be saved: disk full"))) << asked.back().toStdString();
  // One entry for each question: saving is offered the first time and no longer after it failed.
  EXPECT_EQ(canSave, (std::vector<bool>{true, false})) << "only discard or cancel are offered";
  answer(CloseAnswer::discard);
  EXPECT_TRUE(QTest::qWaitFor([&] { return exited(); }, 5000));
}

TEST_F(CloseGuardTest, OlderGuardAnswersOnceTheNewerIsDisposed) {
  CloseSubscription older = editorGuard([] { return saveResult(true); });
  {
    // This subscription ends with the block, which must unregister its guard without an explicit
    // dispose.
    CloseSubscription newer = guard->onPreventClose(&window, [] {
      return requestOf(CloseRequest{QStringLiteral("newer"), {}});
    });
  }
  closeWindow();
  EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("There are unsaved changes")});
  answer(CloseAnswer::cancel);
  older.dispose();
  root.dispose();
  // Zero proves that the newer guard went as well, since only the older and the root were disposed
  // by hand.
  EXPECT_EQ(guard->guardCount(), 0);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Callers drop the task. A QCoro task starts at once, so the dialog exists when the call returns;
// both pointers must stay valid until the answer is stored.
QCoro::Task<> recordAnswer(QWidget* context, std::optional<CloseAnswer>* out) {
  auto asking = CloseGuard::askWithDialog(context, CloseRequest{QStringLiteral("There are unsaved changes"), {}});
  *out = co_await asking;
}

TEST(CloseDialogTest, AnswersByTheClickedButtonAndCancelsWhenItsScreenGoes) {
  test_support::WidgetApplication application;
  for (const QString& label : {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}) {
    SCOPED_TRACE(label.toStdString());
    QWidget context;
    std::optional<CloseAnswer> answer;
    recordAnswer(&context, &answer);
    auto* box = context.findChild<QDialog*>(QStringLiteral("closeDialog"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Are you sure you want to close the document?"));
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("closeMessage"))->text(),
              QStringLiteral("There are unsaved changes"));
    // The loop can go on to read the other buttons after the click, so the dialog must not be
    // deleted within the click itself.
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text() == label) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, label == QStringLiteral("Save")      ? CloseAnswer::save
                       : label == QStringLiteral("Discard") ? CloseAnswer::discard
                                                            : CloseAnswer::cancel);
  }
  std::optional<CloseAnswer> answer;
  {
    // Destroyed with the dialog still open. The answer is checked right after the block with no
    // event loop in between, so it has to arrive during the destruction.
    QWidget context;
    recordAnswer(&context, &answer);
  }
  EXPECT_EQ(answer, CloseAnswer::cancel);

  // After a failed save: no Save, and Enter keeps the window.
  QWidget context;
  // The third value, canSave, is false here; it is what removes the Save button.
  CloseGuard::askWithDialog(&context, CloseRequest{QStringLiteral("could not be saved"), {}, false});
  auto* box = context.findChild<QDialog*>(QStringLiteral("closeDialog"));
  ASSERT_TRUE(box);
  QStringList labels, defaults;
  for (QPushButton* button : box->findChildren<QPushButton*>()) {
    labels << button->text();
    // The default button is the one that Enter presses.
    if (button->isDefault()) defaults << button->text();
  }
  // Sorted so that the check does not depend on the order in which the buttons were created.
  labels.sort();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard")}));
  EXPECT_EQ(defaults, QStringList{QStringLiteral("Cancel")});
}

}  // namespace
}  // namespace quillet

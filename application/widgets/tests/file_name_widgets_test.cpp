/*
 * Checks how a file name pattern is validated, previewed and returned from a dialog, and how a
 * path is split into a name and an extension for display. The validator is called directly with a
 * table of patterns, while the field and the dialog are driven through their child widgets by key
 * presses and clicks. Every test makes the application holder before its first widget, because Qt
 * widgets need a QApplication. The dialog is awaited by a coroutine, so its test starts it
 * detached and runs the event loop until the answer arrives.
 */
#include <application/api/save/template_file_name.h>
#include <application/widgets/files/file_name_display.h>
#include <application/widgets/files/file_name_pattern_field.h>
#include <application/widgets/plain_text.h>
#include <application/widgets/tests/widget_test_support.h>
#include <async_state/async/detach.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Blank text passes only with allowEmpty. The two time patterns differ only in their separator:
// the colon is refused and the hyphen accepted, so the expanded text counts, not just the pattern.
TEST(FileNamePatternTest, ValidationByTheWidestExpansion) {
  test_support::WidgetApp app;
  QWidget context;
  struct Case {
    const char* pattern;
    bool allowEmpty;
    std::optional<QString> error;
  };
  for (const Case& c :
       {Case{"   ", false, QStringLiteral("Invalid name")}, Case{"   ", true, std::nullopt},
        Case{"Notes {time:HH:mm}", true, QStringLiteral("Invalid name")},
        Case{"Notes {time:HH-mm}", true, std::nullopt}, Case{"Notes {date:", true, QStringLiteral("Invalid name")},
        Case{"a/{date}", true, QStringLiteral("Invalid name")}, Case{"{date}", false, std::nullopt}}) {
    EXPECT_EQ(validateFileNamePattern(QString::fromUtf8(c.pattern), c.allowEmpty, &context), c.error) << c.pattern;
  }
}

TEST(FileNamePatternTest, TheFieldPreviewsAsTheUserTypes) {
  test_support::WidgetApp app;
  QStringList changes;
  FileNamePatternField field(QStringLiteral("{date}"), QStringLiteral("File name"),
                             [&](const QString& text) { changes.push_back(text); });
  field.show();
  const QString today = resolveTemplateFileName(QStringLiteral("{date}"), QDateTime::currentDateTime());
  EXPECT_EQ(field.dateExample()->text(), QStringLiteral("{date}  \u2192  ") + today);
  EXPECT_TRUE(field.previewLabel()->isVisible());
  EXPECT_EQ(field.previewLabel()->text(), QStringLiteral("Preview: ") + today);
  // Plain text format is what makes the "<b>" typed below appear as characters instead of markup.
  EXPECT_EQ(field.previewLabel()->textFormat(), Qt::PlainText);

  QTest::keyClicks(field.field(), QStringLiteral(" <b>x"));
  EXPECT_EQ(changes.back(), QStringLiteral("{date} <b>x"));
  EXPECT_EQ(field.previewLabel()->text(), QStringLiteral("Preview: ") + today + QStringLiteral(" <b>x"));
  field.field()->clear();
  QTest::keyClicks(field.field(), QStringLiteral("Notes {date:"));
  EXPECT_FALSE(field.previewLabel()->isVisible());
  EXPECT_FALSE(field.validate());
  EXPECT_EQ(field.errorLabel()->text(), QStringLiteral("Invalid name"));
}

TEST(FileNamePatternTest, TheDialogReturnsTheTrimmedPatternOnlyWhenValid) {
  test_support::WidgetApp app;
  QWidget window;
  window.show();
  // The outer optional tells whether the dialog has finished, the inner one what it returned: a
  // string when saved, nullopt when rejected. It is reset before each further round so an old
  // answer can't satisfy the wait.
  std::optional<std::optional<QString>> answer;
  // The captures live in the lambda object, not in the coroutine frame, so `ask` must outlive the
  // dialogs it starts.
  auto ask = [&](QString initial, bool allowEmpty) -> QCoro::Task<> {
    answer = co_await showFileNamePatternDialog(&window, initial, QStringLiteral("File name"), allowEmpty);
  };
  // The dialog asking now: the ones answered before may wait for their deletion.
  auto shown = [&]() -> FileNamePatternDialog* {
    for (auto* d : window.findChildren<FileNamePatternDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  };
  detach(ask(QStringLiteral("  a {date}  "), true), QStringLiteral("ask"));
  auto* dialog = shown();
  ASSERT_TRUE(dialog);
  dialog->saveButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
  EXPECT_EQ(*answer, QStringLiteral("a {date}"));

  answer.reset();
  detach(ask(QStringLiteral("x:y"), true), QStringLiteral("ask"));
  dialog = shown();
  ASSERT_TRUE(dialog);
  dialog->saveButton()->click();  // refused: stays open
  // Turns the event loop briefly, so that an answer wrongly given by the refused save would have
  // time to arrive.
  QTest::qWait(20);
  EXPECT_FALSE(answer.has_value());
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
  EXPECT_EQ(*answer, std::nullopt);

  answer.reset();
  detach(ask(QStringLiteral("   "), true), QStringLiteral("ask"));
  dialog = shown();
  ASSERT_TRUE(dialog);
  dialog->saveButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
  // Saving a blank pattern gives an empty string, a different answer from the nullopt of a
  // rejected dialog.
  EXPECT_EQ(*answer, QString(""));
}

TEST(FileNameDisplayTest, TheExtensionFollowsTheSetting) {
  test_support::WidgetApp app;
  FileNameDisplay display(QStringLiteral("/notes/Plan.final.qlet"), false, false);
  display.show();
  EXPECT_EQ(display.nameLabel()->fullText(), QStringLiteral("Plan.final"));
  EXPECT_EQ(display.extensionLabel()->text(), QStringLiteral(".qlet"));
  EXPECT_TRUE(display.extensionLabel()->isVisible());
  display.setHideExtension(true);
  EXPECT_FALSE(display.extensionLabel()->isVisible());
  display.setPath(QStringLiteral("/notes/Archive.2024"), true);
  // The setting is switched back to showing extensions, so the label staying hidden is due to the
  // folder flag alone.
  display.setHideExtension(false);
  EXPECT_EQ(display.nameLabel()->fullText(), QStringLiteral("Archive.2024"));  // folders keep their whole name
  EXPECT_FALSE(display.extensionLabel()->isVisible());
}

}  // namespace
}  // namespace quillet

// The question before a document of an unsupported file version opens,
// driven through the real dialog on the offscreen platform.

#include <application/api/open/file_changes.h>
#include <application/api/open/help_links.h>
#include <application/api/open/product_links.h>
#include <application/models/document_defaults.h>
#include <application/shell/tests/widget_application.h>
#include <async_state/tests/task_probe.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/models/document/file_metadata.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::TaskProbe;

// Takes the URLs the application asks the desktop to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by the name "open", so that method has to stay a slot under exactly this
  // name. While the recorder lives, https links end up here and not in a browser.
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
  // The registration counts for the whole process, so it ends with the recorder and does not reach
  // into later tests.
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

// The metadata is dereferenced without a check, which relies on createDocument supplying it.
NoteData documentOfVersion(int version) {
  const NoteData document = DocumentDefaults::createDocument(QStringLiteral("Old"));
  return document.setMetadata(document.getMetadata()->withFileVersion(version));
}

// Null until the dialog exists. The search goes by type and object name below the context, so the
// dialog must be its descendant and keep this name.
BreakingChangesDialog* dialogOf(QWidget& context) {
  return context.findChild<BreakingChangesDialog*>(QStringLiteral("breakingChangesDialog"));
}

class FileChangesTest : public ::testing::Test, public test_support::WidgetApplication {};

// Version -1 and the range 7 to 13 pass without a question; 0, 6 and 14 lie outside and ask. Both
// edges are tested from either side: 6 against 7, and 13 against 14.
TEST_F(FileChangesTest, OnlyVersionsOutsideTheMigratedRangeAskAndTheAnswerDecides) {
  struct Case {
    int version;
    bool asks;
  };
  for (const Case c :
       {Case{-1, false}, Case{7, false}, Case{13, false}, Case{0, true}, Case{6, true}, Case{14, true}}) {
    for (const bool confirm : {true, false}) {
      SCOPED_TRACE(testing::Message() << "version " << c.version << (confirm ? " ok" : " cancel"));
      // A fresh parent for each round, so that dialogOf cannot find the dialog of the round
      // before.
      QWidget context;
      TaskProbe<std::optional<NoteData>> probe(checkFileChanges(&context, documentOfVersion(c.version)));
      if (c.asks) {
        // The wait runs the event loop until the dialog shows up, for five seconds at the longest.
        // It has to be an ASSERT, because the lines below dereference the dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOf(context) != nullptr; }, 5000));
        // While the question stands, the task must not have an answer yet.
        EXPECT_FALSE(probe.done());
        BreakingChangesDialog* dialog = dialogOf(context);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Breaking changes"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("breakingChangesMessage"))->text(),
                  QStringLiteral("There are breaking changes in this version. Please read the changelog before "
                                 "updating. The current file version is %1, the new version is 13.")
                      .arg(c.version));
        (confirm ? dialog->okButton() : dialog->cancelButton())->click();
      } else {
        EXPECT_EQ(dialogOf(context), nullptr);
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return probe.done(); }, 5000));
      ASSERT_FALSE(probe.failed());
      // Version 6 with cancel gives false, version 6 with ok gives true, and version 7 gives true
      // in both rounds because nobody was asked.
      const bool opens = !c.asks || confirm;
      // A refusal is a normal result holding no document, not a failed task; the check above has
      // already ruled out a failure.
      EXPECT_EQ(probe.value()->has_value(), opens);
      if (opens) {
        EXPECT_EQ((*probe.value())->getMetadata()->name(), QStringLiteral("Old"));
      }
    }
  }
}

TEST_F(FileChangesTest, TheStoredVersionDecidesAndADocumentWithoutMetadataNeverOpens) {
  QWidget context;
  // Loading lifted the metadata to 13; the bytes were written by version 14.
  TaskProbe<std::optional<NoteData>> stored(checkFileChanges(&context, documentOfVersion(13), 14));
  // Version 13 in the metadata would open without a question, so the dialog appearing at all shows
  // that the 14 passed beside it decides.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOf(context) != nullptr; }, 5000));
  dialogOf(context)->cancelButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored.done(); }, 5000));
  EXPECT_FALSE(stored.value()->has_value());

  QWidget other;
  // A default NoteData carries no metadata. The task then ends without a document and without
  // asking, so nothing has to be clicked.
  TaskProbe<std::optional<NoteData>> bare(checkFileChanges(&other, NoteData()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bare.done(); }, 5000));
  EXPECT_FALSE(bare.value()->has_value());
  EXPECT_EQ(dialogOf(other), nullptr);
}

TEST_F(FileChangesTest, DocumentationOpensTheMigrationNotesAndKeepsAskingUntilTheWindowGoes) {
  UrlRecorder urls;
  // Held by pointer so that the test can destroy the window while the question is still open.
  auto context = std::make_unique<QWidget>();
  TaskProbe<bool> probe(confirmFileChanges(context.get(), 6));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOf(*context) != nullptr; }, 5000));
  dialogOf(*context)->documentationButton()->click();
  // What the click leads to depends on the addresses the build names, so both outcomes are
  // covered.
  if (QString::fromUtf8(product_links::website).isEmpty()) {
    // A build without the product's web site opens nothing and says so.
    EXPECT_TRUE(urls.opened.empty());
    // The notice is looked up on the dialog, not on the window behind it.
    SnackBarHost* said = SnackBarHost::of(dialogOf(*context));
    ASSERT_NE(said, nullptr);
    ASSERT_NE(said->current(), nullptr);
    EXPECT_EQ(said->current()->text(), QStringLiteral("This link is not set up in this build."));
  } else {
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0].path(), QStringLiteral("/docs/v2/migrating"));
  }
  // Lets pending events run first; an answer wrongly triggered by the documentation button would
  // then show in the checks below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(probe.done());
  EXPECT_TRUE(dialogOf(*context)->isVisible());

  // A question whose window goes is a no.
  context.reset();
  // Nobody clicks here: destroying the parent takes the dialog with it, and the waiting task must
  // still finish instead of hanging.
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.done(); }, 5000));
  EXPECT_EQ(probe.value(), false);
}

}  // namespace
}  // namespace quillet

#include "file_changes_test.moc"

// The OneNote bridge over the real reader library and over a stand-in that
// is of another interface and never answers a parse.

#include <application/services/onenote/onenote_reader_bridge.h>
#include <application/services/import/tests/import_test_support.h>
#include <application/services/onenote/tests/onenote_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_bridge/wire/wire_reader.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include <functional>
#include <string>

namespace quillet {
namespace {

using test_support::oneNoteSample;
using test_support::runWithEvents;

// Gives the exception's text, or a fixed phrase when nothing was thrown, so that a missing failure
// shows up as a failed text search.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no failure)";
}

class OneNoteBridgeTest : public ::testing::Test {
 protected:
  // The bridge delivers answers and time limits through the application object's event loop;
  // without one, postToPort rejects every message.
  OneNoteBridgeTest() { test_support::ensureGuiApplication(); }
};

TEST_F(OneNoteBridgeTest, TheRealLibraryParsesSectionsSideBySideAndReportsItsErrors) {
  OneNoteBridge bridge({.libraryPath = QStringLiteral(ONENOTE_READER_LIBRARY_PATH), .contentHash = onenote::wire::kContentHash});
  // Fails in sendCall before anything is dispatched, while the entry points are still null.
  EXPECT_NE(failureOf([&] { runWithEvents(bridge.parseSectionBytes(QByteArray("x"), "x.one")); }).find("not initialised"),
            std::string::npos);
  runWithEvents(bridge.ensureInitialized());
  EXPECT_TRUE(bridge.initialized());
  EXPECT_EQ(bridge.loadedPath(), QFileInfo(QStringLiteral(ONENOTE_READER_LIBRARY_PATH)).canonicalFilePath());
  runWithEvents(bridge.ensureInitialized());  // kept, not run again
  // Unlike ensureInitialized(), a direct init() does not share the earlier outcome but throws.
  EXPECT_NE(failureOf([&] { runWithEvents(bridge.init()); }).find("already initialised"), std::string::npos);

  // Two calls outstanding at once, each answered on its own port.
  test_support::TaskProbe<onenote::OneNoteSection> first(bridge.parseSectionBytes(oneNoteSample("one_paragraph.one"), "Notes.one"));
  // Started while the first call may still be waiting, so a mix-up of ports would show as swapped
  // section names below.
  const onenote::OneNoteSection second =
      runWithEvents(bridge.parseSectionBytes(oneNoteSample("four_paragraphs.one"), "Four.one"));
  // The two answers may come in either order. The short sleeps hand control back to the event
  // loop, which has to deliver the first one if it is still due.
  runWithEvents([&]() -> QCoro::Task<> {
    while (!first.done()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  }());
  ASSERT_FALSE(first.failed());
  // The section's name is the file name passed in without its ".one", not the name of the sample
  // file.
  EXPECT_EQ(first.value()->name, "Notes");
  EXPECT_EQ(second.name, "Four");
  EXPECT_FALSE(second.pageSeries.empty());

  // Separates errors the library reports about its input from other failures it sends back.
  // Exceptions of another type, such as a OneNoteBridgeError, pass through and fail the test.
  const auto errorOf = [&](const std::function<void()>& call) {
    try {
      call();
    } catch (const onenote::wire::BridgeCallError& error) {
      return error.kind() == onenote::wire::BridgeCallError::Kind::error ? error.message() : std::string("(a failure)");
    }
    return std::string("(no error)");
  };
  // Empty input is not stopped by the bridge: it travels to the library, whose own message comes
  // back through the decoder.
  EXPECT_EQ(errorOf([&] { runWithEvents(bridge.parseSectionBytes(QByteArray(), "x.one")); }),
            "This is not a OneNote file: it is too short");
  EXPECT_EQ(errorOf([&] { runWithEvents(bridge.parsePackageBytes(QByteArray())); }),
            "This is not a OneNote notebook package (.onepkg)");
}

TEST_F(OneNoteBridgeTest, ALibraryOfAnotherInterfaceIsRefusedAndTheRefusalKept) {
  OneNoteBridge bridge({.libraryPath = QStringLiteral(FAKE_ONENOTE_READER_PATH), .contentHash = onenote::wire::kContentHash});
  const std::string first = failureOf([&] { runWithEvents(bridge.ensureInitialized()); });
  EXPECT_NE(first.find("out of step"), std::string::npos) << first;
  EXPECT_NE(first.find("12345"), std::string::npos) << first;
  EXPECT_NE(first.find(std::to_string(onenote::wire::kContentHash)), std::string::npos) << first;
  // The same text proves that the stored exception is given again. A second run of init() would
  // say "already initialised" instead, because the library's handle is still open.
  EXPECT_EQ(failureOf([&] { runWithEvents(bridge.ensureInitialized()); }), first);
  EXPECT_FALSE(bridge.initialized());
}

// The expected number is set to 12345 here so that initialisation succeeds; the parse is then
// taken without an answer and only the 200 ms timer can end it.
TEST_F(OneNoteBridgeTest, ACallWithoutAnswerFailsAtItsTimeLimit) {
  OneNoteBridge bridge({.libraryPath = QStringLiteral(FAKE_ONENOTE_READER_PATH),
                        .contentHash = 12345,
                        .callLimit = std::chrono::milliseconds(200)});
  runWithEvents(bridge.ensureInitialized());
  const std::string failure = failureOf([&] { runWithEvents(bridge.parseSectionBytes(QByteArray("abc"), "a.one")); });
  EXPECT_NE(failure.find("did not answer parse_section_bytes"), std::string::npos) << failure;
}

TEST_F(OneNoteBridgeTest, TheLibraryComesFromBesideTheProgramOrTheNamedPathOnly) {
  // Environment and working directory belong to the whole process, so both are put back before the
  // test goes on.
  const QByteArray saved = qgetenv(OneNoteBridge::kLibraryVariable);
  QTemporaryDir folder;
  // A library planted in the working directory is never the one opened.
  QFile::copy(QStringLiteral(FAKE_ONENOTE_READER_PATH), folder.filePath("onenote_reader.so"));
  const QString working = QDir::currentPath();
  QDir::setCurrent(folder.path());
  // Without the variable the path must come from the program's folder, even though a file of the
  // right name lies in the current one.
  qunsetenv(OneNoteBridge::kLibraryVariable);
  EXPECT_EQ(OneNoteBridge::defaultLibraryPath(), QCoreApplication::applicationDirPath() + "/onenote_reader.so");
  qputenv(OneNoteBridge::kLibraryVariable, QByteArray(ONENOTE_READER_LIBRARY_PATH));
  EXPECT_EQ(OneNoteBridge::defaultLibraryPath(), QStringLiteral(ONENOTE_READER_LIBRARY_PATH));
  QDir::setCurrent(working);
  // An unset variable and an empty one both read as empty, and defaultLibraryPath() treats them
  // alike, so unsetting restores either.
  if (saved.isEmpty()) qunsetenv(OneNoteBridge::kLibraryVariable);
  else qputenv(OneNoteBridge::kLibraryVariable, saved);

  QFile open(folder.filePath("open.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_ONENOTE_READER_PATH), open.fileName()));
  // Adds the write bit for others to a copy that is otherwise a loadable library, so this bit
  // alone is the reason for the refusal.
  open.setPermissions(open.permissions() | QFileDevice::WriteOther);
  struct Case {
    QString path;
    const char* says;
  };
  // Each path passes the checks before the one it is meant to fail: the folder, for example, is
  // absolute and exists, and is turned down only for not being a regular file.
  for (const Case& c : {Case{"onenote_reader.so", "is not absolute"}, Case{folder.filePath("none.so"), "there is no file"},
                        Case{folder.path(), "is not a regular file"}, Case{open.fileName(), "may be changed by any user"}}) {
    OneNoteBridge bridge({.libraryPath = c.path, .contentHash = 12345});
    const std::string failure = failureOf([&] { runWithEvents(bridge.init()); });
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
  }
}

// The variable is read when default options are made, and the shared bridge makes its own only
// once, so it has to be set before that bridge is first used.
class OneNoteImportServiceTest : public test_support::ImportServiceTest {
 protected:
  // The program's bridge opens the built library, as the program does
  // from its own folder.
  OneNoteImportServiceTest() { qputenv(OneNoteBridge::kLibraryVariable, QByteArray(ONENOTE_READER_LIBRARY_PATH)); }
};

// The name is given with spaces around it to show that they are trimmed, both in the document's
// name and in the heading path that begins its first page.
TEST_F(OneNoteImportServiceTest, ASectionBecomesADocumentNamedAfterItAndDamageIsTold) {
  const auto result = run(service()->import(AssetFileType::oneNote, oneNoteSample("four_paragraphs.one"),
                                            {.advanced = false, .name = QStringLiteral(" Plans ")}));
  ASSERT_TRUE(result && result->document);
  EXPECT_EQ(result->document->getMetadata()->name(), "Plans");
  ASSERT_FALSE(result->document->getPages().isEmpty());
  EXPECT_TRUE(result->document->getPages().front().startsWith("Plans › "));
  EXPECT_TRUE(dialogs->errors.isEmpty());

  // Bytes that are no section give no result and exactly one error dialog, which carries the
  // library's own wording.
  EXPECT_FALSE(run(service()->import(AssetFileType::oneNote, QByteArray("not a section"), {.advanced = false})));
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_TRUE(dialogs->errors[0].startsWith("This is not a OneNote file")) << dialogs->errors[0].toStdString();
}

}  // namespace
}  // namespace quillet

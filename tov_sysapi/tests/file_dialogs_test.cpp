/*
 * Checks how file extensions are cleaned and how the pick, save and export calls behave, with a
 * recording plug-in in place of the system dialogs. Each fixture test sets reply or error, runs
 * calls over the channel, then looks at the arguments sent and at the files in a temporary
 * directory. A path in the reply plays the part of the user's choice, so the reads and writes that
 * follow touch real files.
 */
#include <tov_sysapi/api/export_file.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/display_metrics.h>
#include <tov_sysapi/files/file_extension.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_sysapi/files/system_file_dialogs.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace quillet {
namespace {

using test_support::RecordingPlugin;
using test_support::runTask;

// Gives the message of the refusal, or a null string when the text was accepted, so comparing with
// the expected message also fails if nothing was thrown.
QString refusedExtension(const QString& text) {
  try {
    normalizeFileExtension(text);
  } catch (const InvalidArgumentError& error) {
    EXPECT_EQ(error.name(), "extension");
    return error.message();
  }
  return QString();
}

TEST(FileExtension, NormalisingKeepsTheCaseAndRefusesWhatAPathCannotHold) {
  EXPECT_EQ(normalizeFileExtension("  ..PNG "), "PNG");
  for (const char* bad : {"", ".", "   ", "tar/gz", "a;b", "a\tb", "a:b", "*", "a|b"})
    EXPECT_EQ(refusedExtension(QString::fromUtf8(bad)), "Invalid file extension") << bad;
  // An ending that already matches without regard to case is left alone: output.QLET does not
  // become output.QLET.qlet.
  EXPECT_EQ(withFileExtension("output.QLET", "qlet"), "output.QLET");
  EXPECT_EQ(withFileExtension("output", ".qlet"), "output.qlet");
  EXPECT_EQ(withFileExtension("report.PDF", "pdf"), "report.PDF");
  EXPECT_EQ(resolveFileExtension(std::nullopt, "archive.tar.gz"), "gz");
  for (const char* none : {".profile", "notes", "notes."}) EXPECT_EQ(resolveFileExtension(std::nullopt, none), std::nullopt) << none;
  EXPECT_EQ(resolveFileExtension(QString("json"), "settings"), "json");
  EXPECT_EQ(refusedExtension("x;y"), "Invalid file extension");
  // An extension found in the name passes the same check as one given outright, so x;y is refused
  // here too.
  EXPECT_THROW(resolveFileExtension(std::nullopt, "odd.x;y"), InvalidArgumentError);
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureWidgetApplication(); }
  // Must come before plugin, whose destructor clears its handler on this messenger; members are
  // destroyed in reverse order.
  PlatformMessenger messenger;
  // The plug-in answers every call with the next reply.
  RecordingPlugin plugin{messenger, sysapi::kChannel, [this](const MethodCall&, MethodResult& result) {
                           // Both error and reply are read when a call arrives, so a test may
                           // change them between calls. A non-empty error wins over the reply.
                           if (!error.isEmpty()) return result.error(error, "failed");
                           result.success(reply);
                         }};
  QVariantMap lastArguments() const { return plugin.calls.back().arguments.toMap(); }

  SystemFileDialogs dialogs{&messenger};
  QVariant reply;
  QString error;
  QTemporaryDir dir;
};

TEST_F(FileDialogsTest, PickingSendsEachExtensionOnceAndReadsFilesOnlyWhenAsked) {
  const QString path = dir.filePath("a.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("first");
  file.close();
  reply = QVariantList{QVariantMap{{"name", "a.json"}, {"path", path}}};
  const auto files = runTask(dialogs.pickFiles({".json", "json", "JSON"}, true, QString("Open")));
  EXPECT_EQ(plugin.calls.back().method, "pickFiles");
  // The dot is dropped before duplicates are removed, while case still counts: .json, json and
  // JSON leave json and JSON.
  EXPECT_EQ(lastArguments().value("extensions").toStringList(), (QStringList{"json", "JSON"}));
  EXPECT_EQ(lastArguments().value("multiple"), true);
  EXPECT_EQ(lastArguments().value("title"), "Open");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name(), "a.json");
  // Rewriting the file after the pick shows that the bytes come from the disk at the time of
  // reading, not from the moment of choosing.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("second");
  file.close();
  EXPECT_EQ(runTask(files[0].readAsBytes()), "second");
  EXPECT_EQ(runTask(files[0].readAsBytes()), "second");
  EXPECT_THROW(runTask(files[0].readAsBytes(3)), FileSystemError);
  QFile::remove(path);
  EXPECT_THROW(runTask(files[0].readAsBytes()), FileSystemError);
  const size_t calls = plugin.calls.size();
  EXPECT_THROW(runTask(dialogs.pickFiles({"a/b"}, false)), InvalidArgumentError);
  EXPECT_EQ(plugin.calls.size(), calls) << "nothing is asked with an invalid extension";
}

TEST_F(FileDialogsTest, ACancelIsNoFileAndAMalformedAnswerFailsTheCall) {
  reply = QVariant();
  EXPECT_TRUE(runTask(dialogs.pickFiles({"png"}, false)).empty());
  EXPECT_FALSE(runTask(dialogs.pickFile({"png"})));
  EXPECT_FALSE(runTask(dialogs.saveFile({.bytes = "x", .fileName = "a.png"})));
  EXPECT_FALSE(runTask(dialogs.getDirectoryPath()));
  EXPECT_EQ(lastArguments().value("title"), QVariant());
  // An entry without a path is an error and must not pass for a cancel.
  reply = QVariantList{QVariantMap{{"name", "a.png"}}};
  EXPECT_THROW(runTask(dialogs.pickFiles({"png"}, false)), std::runtime_error);
  error = "dialog_in_progress";
  EXPECT_THROW(runTask(dialogs.pickFile({"png"})), PlatformException);
}

TEST_F(FileDialogsTest, SavingAsksWithTheExtendedNameAndKeepsTheExtensionRule) {
  // The answer differs from the suggested name in case only, which satisfies the json rule; the
  // bytes go to the path exactly as returned.
  reply = dir.filePath("SETTINGS.JSON");
  ASSERT_TRUE(runTask(dialogs.saveFile({.bytes = "{}", .fileName = "settings", .fileExtension = QString("json")})));
  EXPECT_EQ(lastArguments().value("name"), "settings.json");
  EXPECT_EQ(lastArguments().value("extension"), "json");
  EXPECT_EQ(lastArguments().value("mime"), "application/json");
  QFile saved(dir.filePath("SETTINGS.JSON"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "{}");

  // A .txt path breaks the json rule, and the refusal has to come before the write, as the missing
  // file shows below.
  reply = dir.filePath("settings.txt");
  try {
    runTask(dialogs.saveFile({.bytes = "{}", .fileName = "settings", .fileExtension = QString("json")}));
    ADD_FAILURE();
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.message(), "The save dialog returned an invalid extension");
    EXPECT_EQ(failure.path(), dir.filePath("settings.txt"));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("settings.txt")));

  reply = dir.filePath("blob.qqzz");
  ASSERT_TRUE(runTask(dialogs.saveFile({.bytes = "x", .fileName = "blob.qqzz"})));
  EXPECT_EQ(lastArguments().value("mime"), "application/octet-stream");
}

TEST_F(FileDialogsTest, AFailedWriteLeavesTheOldFileWhole) {
  const QString path = dir.filePath("doc.qlet");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the old document");
  old.close();
  reply = path;
  // A file-size limit fails the write part-way, for root too.
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  // Writing past the limit raises SIGXFSZ, which ends the process by default; with the signal
  // ignored, the write fails with an error instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered, so the old value can be put back later. The 64 KiB of data
  // cannot fit in 4096 bytes.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    runTask(dialogs.saveFile({.bytes = QByteArray(64 * 1024, 'n'), .fileName = "doc.qlet"}));
  } catch (const FileSystemError&) {
    failed = true;
  }
  // Limit and signal handler belong to the whole process, so both are restored before the checks,
  // which may leave the test early.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_TRUE(failed) << "the failure is reported";
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the old document");
}

TEST_F(FileDialogsTest, ExportingCompletesOnACancelAndSharingSavesUnderTheSameRules) {
  reply = QVariant();
  // The task carries no value, so finishing without an exception is what shows that a cancel is
  // accepted.
  runTask(exportFile({.bytes = "x", .fileName = "output", .title = "Export", .fileExtension = QString("png")}, &messenger));
  EXPECT_EQ(lastArguments().value("name"), "output.png");
  EXPECT_EQ(lastArguments().value("title"), "Export");
  reply = dir.filePath("shared.svg");
  runTask(exportFile({.bytes = "<svg/>", .fileName = "shared", .title = "Share", .uti = QString("public.svg-image"),
                      .fileExtension = QString("svg"), .share = true},
                     &messenger));
  EXPECT_EQ(lastArguments().value("uti"), QVariant()) << "sharing names no type identifier";
  EXPECT_TRUE(QFile::exists(dir.filePath("shared.svg")));
}

}  // namespace
}  // namespace quillet

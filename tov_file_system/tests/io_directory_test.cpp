/*
 * Exercises the disk-backed directory store on a real temporary folder and checks the outcome both
 * through the store and with direct file calls, so a wrong answer and a wrong file are told apart.
 * The fixture gives each of its tests a fresh store; put and contentOf go round that store to
 * plant and read files. For killed and failed writes the test binary starts itself again, and a
 * static initialiser in that child writes under a kernel size limit and leaves before any test
 * begins. The last test does without the fixture and checks which back end a storage record
 * selects.
 */
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system_api/storage/file_copy_target.h>
#include <tov_file_system/dav/dav_remote_directory_file_system.h>

#include <async_state/workers/inline_workers.h>
#include <async_state/workers/pool_workers.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

constexpr qsizetype kLimit = 1 << 20;

// The child side of the crash test: the test binary re-run with
// QUILLET_WRITE_CHILD set writes a document four times the size that the
// kernel lets it write. In "crash" mode the kernel kills it mid-write
// (SIGXFSZ); in "fail" mode the write fails and must be reported. "small"
// fails the same way with a document that fits in one write buffer.
int runWriteChild(const QString& directory, const QString& mode) {
  // SIGXFSZ dumps core by default; with this limit at zero the killed child leaves no core file.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  // In small mode 12 KiB meet a limit of 8 KiB, otherwise 4 MiB meet 1 MiB.
  const qsizetype limit = mode == "small" ? 8 * 1024 : kLimit;
  rlimit size{rlim_t(limit), rlim_t(limit)};
  setrlimit(RLIMIT_FSIZE, &size);
  // With the signal ignored, a write past the limit returns an error (EFBIG) instead of ending the
  // process, and this is the error the store has to report.
  if (mode != "crash") std::signal(SIGXFSZ, SIG_IGN);
  IODirectoryFileSystem fs(configIn(directory), {});
  try {
    // Only FileSystemError is caught below, so the store has to put its own write error ahead of
    // the writer's. A runtime_error that got through would end the child abnormally and fail the
    // parent's check for a normal exit.
    if (mode == "streamed") {
      // A writer that gives up with its own error when the file fails under it.
      await(fs.updateFileStreamed("/doc.qlet", [](QIODevice& out) {
        const QByteArray piece(1000, 'S');
        for (qsizetype written = 0; written < 4 * kLimit; written += piece.size())
          if (out.write(piece) != piece.size()) throw std::runtime_error("the writer gave up");
      }));
    }
    await(fs.updateFile("/doc.qlet", QByteArray(mode == "small" ? 12 * 1024 : 4 * kLimit, 'N')));
  } catch (const FileSystemError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 0;
  }
  return 3;  // neither killed nor told
}

// Initialised before main, so a child does its write and leaves without reaching GoogleTest. _Exit
// skips destructors and need not flush streams, which loses nothing since the message goes to the
// unbuffered stderr. In an ordinary run the variable is unset and this does nothing.
const int kChild = [] {
  const QString directory = qEnvironmentVariable("QUILLET_WRITE_CHILD");
  if (!directory.isEmpty()) std::_Exit(runWriteChild(directory, qEnvironmentVariable("QUILLET_WRITE_MODE")));
  return 0;
}();

class IODirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    // Beside the store, temp has room for files that count as outside it and still vanish with the
    // test.
    store = temp.path() + "/store";
    fs = std::make_shared<IODirectoryFileSystem>(configIn(store), IODirectoryFileSystem::Options{});
    await(fs->initialize());
  }
  QString at(const QString& relative) const { return store + relative; }
  // Writes straight to the disk, past the store under test, replacing what was there. A failed
  // ASSERT here ends only this helper, not the test that called it.
  void put(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(at(relative)).absolutePath());
    QFile file(at(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray contentOf(const QString& relative) const {
    QFile file(at(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  QProcess::ExitStatus runChild(const char* mode, int* code, QString* errors) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLET_WRITE_CHILD", store);
    env.insert("QUILLET_WRITE_MODE", mode);
    child.setProcessEnvironment(env);
    // The link is resolved in the parent to the path of this very binary, so the child starts
    // whatever the working directory or the name the tests were run by.
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {});
    EXPECT_TRUE(child.waitForFinished(30000));
    *code = child.exitCode();
    *errors = QString::fromUtf8(child.readAllStandardError());
    return child.exitStatus();
  }

  // Declared first and so destroyed last: the store is let go before its folder is removed.
  QTemporaryDir temp;
  QString store;
  std::shared_ptr<IODirectoryFileSystem> fs;
};

TEST_F(IODirectory, AWriterKilledMidWriteLeavesThePreviousFileWhole) {
  put("/doc.qlet", "the document as last saved");
  int code = 0;
  QString errors;
  // QProcess reports death by a signal as CrashExit. A killed process cannot clean up after
  // itself, so the listing below holds only if the unfinished file has no name in the folder at
  // that moment.
  EXPECT_EQ(runChild("crash", &code, &errors), QProcess::CrashExit) << code << errors.toStdString();
  EXPECT_EQ(contentOf("/doc.qlet"), "the document as last saved");
  // No half-written temporary shows up as a document either.
  EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.qlet"});
}

TEST_F(IODirectory, AFailedWriteIsReportedAndLeavesThePreviousFileWhole) {
  for (const char* mode : {"fail", "small", "streamed"}) {
    SCOPED_TRACE(mode);
    put("/doc.qlet", "the document as last saved");
    int code = -1;
    QString errors;
    EXPECT_EQ(runChild(mode, &code, &errors), QProcess::NormalExit);
    // Zero means that the child caught a FileSystemError; 3 would mean that the write was taken
    // for a success.
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Could not write the file")) << errors.toStdString();
    EXPECT_EQ(contentOf("/doc.qlet"), "the document as last saved");
    // Hidden files are listed as well, so a leftover temporary with a leading dot would be seen.
    EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.qlet"});
  }

  // A folder in the file's place fails the write too, and stays.
  QDir().mkpath(at("/folder.qlet/inner"));
  EXPECT_THROW(await(fs->updateFile("/folder.qlet", "x")), FileSystemError);
  EXPECT_TRUE(QFileInfo(at("/folder.qlet/inner")).isDir());
}

TEST_F(IODirectory, NamesUpToTheLongestAFileSystemTakesAreWritten) {
  // 255 bytes, in ASCII and in three-byte characters: the temporary beside
  // the file must fit too.
  for (const QString& name : {QString(250, u'a') + ".qlet", QString(83, QChar(0x4E2D)) + ".qlet"}) {
    SCOPED_TRACE(name.toStdString());
    // 250 letters and .qlet make exactly 255 bytes; 83 characters of three bytes and .qlet make
    // 254. A temporary named by adding a few characters to either would be too long for the file
    // system.
    ASSERT_LE(name.toUtf8().size(), 255);
    await(fs->updateFile(u'/' + name, "content"));
    EXPECT_EQ(contentOf(u'/' + name), "content");
  }
  EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporaries left
}

// A real full disk: a small tmpfs filled to the last page.
TEST_F(IODirectory, AFullDiskFailsTheSaveAndKeepsTheDocument) {
  QTemporaryDir mountPoint;
  ASSERT_TRUE(mountPoint.isValid());
  const QByteArray point = QFile::encodeName(mountPoint.path());
  if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the write-limit test covers this";
  // Declared after mountPoint and so run before that folder is removed, on every way out of the
  // test from here on. MNT_DETACH lets the mount go even while a descriptor on it is still open,
  // as after a failed ASSERT.
  struct Unmount {
    QByteArray point;
    ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
  } unmount{point};
  IODirectoryFileSystem small(configIn(mountPoint.path() + "/store"), {});
  await(small.initialize());
  await(small.updateFile("/doc.qlet", "the document as last saved"));
  {
    // Unbuffered, so each write reports what the disk took; a buffered file would accept blocks
    // that find no room later. The loop ends at the first block not written whole, and the filler
    // stays on the disk.
    QFile filler(mountPoint.path() + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
  }
  // The document was saved before the disk filled up, and each size must fail without touching it:
  // even 100 bytes need a page, and none is left.
  for (const qsizetype size : {qsizetype(100), qsizetype(16 * 1024), qsizetype(200 * 1024)}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(await(small.updateFile("/doc.qlet", QByteArray(size, 'N'))), FileSystemError);
    EXPECT_EQ(await(small.readAsset("/doc.qlet"))->asFile()->data(), QByteArray("the document as last saved"));
  }
  // Bytes the system copies from another file of that disk fail the same way.
  const int source = ::open(point.constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(source, 0);
  const int filler = ::openat(source, "filler", O_RDONLY);
  ::close(source);
  ASSERT_GE(filler, 0);
  EXPECT_THROW(await(small.updateFileStreamed("/doc.qlet",
                                              [&](QIODevice& out) {
                                                auto* target = dynamic_cast<FileCopyTarget*>(&out);
                                                ASSERT_TRUE(target);
                                                // The system may copy fewer bytes than asked for, or
                                                // none, and the count tells how many. The writer
                                                // adds the remainder, so 204800 bytes are attempted
                                                // in either case and the full disk is met by the
                                                // copy or by the write.
                                                const std::uint64_t copied = target->appendFromFile(filler, 0, 200 << 10);
                                                out.write(QByteArray(qsizetype((200 << 10) - copied), 'N'));
                                              })),
               FileSystemError);
  ::close(filler);
  EXPECT_EQ(await(small.readAsset("/doc.qlet"))->asFile()->data(), QByteArray("the document as last saved"));
  EXPECT_EQ(QDir(mountPoint.path() + "/store").entryList(QDir::Files | QDir::Hidden), QStringList{"doc.qlet"});
}

TEST_F(IODirectory, FoldersExistOnDiskAndLinksAreNotListed) {
  const auto created = await(fs->createDirectory("/empty/deeper"));
  EXPECT_EQ(created.location().path(), "/empty/deeper");
  EXPECT_TRUE(QFileInfo(at("/empty/deeper")).isDir());
  EXPECT_EQ(await(fs->readAsset("/empty"))->asDirectory()->assets().size(), 1u);

  put("/real.qlet", "r");
  // Names beyond ASCII, of a file and of a folder, come back as they are.
  put(QStringLiteral("/Notizen für März.qlet"), "n");
  await(fs->createDirectory(QStringLiteral("/Éte 日記")));
  ASSERT_TRUE(QFile::link(at("/real.qlet"), at("/link.qlet")));
  ASSERT_TRUE(QFile::link(temp.path(), at("/outside")));
  // A pipe is neither a file nor a folder. Opening one for reading waits for a writer, so a
  // listing that tried to read it would hang here.
  ASSERT_EQ(mkfifo(at("/pipe").toLocal8Bit().constData(), 0600), 0);
  const auto root = await(fs->readAsset(""));
  QStringList names;
  for (const auto& child : root->asDirectory()->assets()) names.append(child.location().path());
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("/Notizen für März.qlet"), "/empty", "/real.qlet",
                                QStringLiteral("/Éte 日記")}));

  // Deleting a link to a folder removes the link, never what it points to.
  await(fs->deleteAsset("/outside"));
  // This link led to the folder that holds the store itself, so a delete that followed it would
  // have taken everything with it.
  EXPECT_FALSE(QFileInfo(at("/outside")).isSymLink());
  EXPECT_TRUE(QFileInfo(store).isDir());
}

// A synced or shared folder may hold links that lead out of the storage.
TEST_F(IODirectory, LinksNeverLeadOutOfTheStorage) {
  const QString outside = temp.path() + "/outside";
  QDir().mkpath(outside);
  QFile secret(outside + "/secret.qlet");
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("outside");
  secret.close();
  ASSERT_TRUE(QFile::link(outside + "/secret.qlet", at("/link.qlet")));
  ASSERT_TRUE(QFile::link(outside, at("/dirlink")));
  // The target does not exist, so a write through this link would create a file outside rather
  // than change one.
  ASSERT_TRUE(QFile::link(outside + "/missing.qlet", at("/dangling.qlet")));

  // Takes a callable so that the operation starts inside the try, whether it throws at the call or
  // when awaited. what names the case in a failure.
  const auto refused = [&](const char* what, auto&& operation) {
    try {
      await(operation());
      ADD_FAILURE() << what << " went through";
    } catch (const InvalidArgumentError& error) {
      EXPECT_EQ(error.message(), kPathOutsideStorage) << what;
    }
  };
  refused("read", [&] { return fs->readAsset("/link.qlet"); });
  refused("read inside", [&] { return fs->readAsset("/dirlink/secret.qlet"); });
  refused("list", [&] { return fs->readAsset("/dirlink"); });
  refused("update", [&] { return fs->updateFile("/link.qlet", "overwritten"); });
  refused("update a dangling link", [&] { return fs->updateFile("/dangling.qlet", "created"); });
  refused("stream", [&] { return fs->updateFileStreamed("/link.qlet", [](QIODevice& out) { out.write("x"); }); });
  refused("stream below",
          [&] { return fs->updateFileStreamed("/dirlink/new.qlet", [](QIODevice& out) { out.write("x"); }); });
  refused("create below", [&] { return fs->updateFile("/dirlink/new.qlet", "created"); });
  refused("folder below", [&] { return fs->createDirectory("/dirlink/made"); });
  refused("delete below", [&] { return fs->deleteAsset("/dirlink/secret.qlet"); });
  refused("move out", [&] { return fs->moveAsset("/dirlink/secret.qlet", "/stolen.qlet"); });
  put("/mine.qlet", "mine");
  refused("move in", [&] { return fs->moveAsset("/mine.qlet", "/dirlink/mine.qlet"); });
  // Even asking whether a name exists beyond a link is refused, while the link's own name can be
  // asked for, as below.
  refused("exists below", [&] { return fs->hasAsset("/dirlink/secret.qlet"); });
  EXPECT_EQ(contentOf("/mine.qlet"), "mine");
  QFile check(outside + "/secret.qlet");
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "outside");
  EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"secret.qlet"});

  // A link's name is taken, so a new file goes beside it.
  EXPECT_TRUE(await(fs->hasAsset("/link.qlet")));
  EXPECT_EQ(await(fs->createFile("/link.qlet", "new")).location().path(), "/link (1).qlet");

  // A link inside the storage is read through, and saving replaces the link
  // with the file instead of writing into its target.
  put("/target.qlet", "target");
  ASSERT_TRUE(QFile::link(at("/target.qlet"), at("/inner.qlet")));
  EXPECT_EQ(await(fs->readAsset("/inner.qlet"))->asFile()->data(), QByteArray("target"));
  // Reading follows the link, saving does not: the new content takes the link's name and
  // target.qlet keeps its own.
  await(fs->updateFile("/inner.qlet", "saved"));
  EXPECT_FALSE(QFileInfo(at("/inner.qlet")).isSymLink());
  EXPECT_EQ(contentOf("/inner.qlet"), "saved");
  EXPECT_EQ(contentOf("/target.qlet"), "target");
  ASSERT_TRUE(QFile::link(at("/target.qlet"), at("/streamed.qlet")));
  await(fs->updateFileStreamed("/streamed.qlet", [](QIODevice& out) { out.write("streamed"); }));
  EXPECT_FALSE(QFileInfo(at("/streamed.qlet")).isSymLink());
  EXPECT_EQ(contentOf("/streamed.qlet"), "streamed");
  EXPECT_EQ(contentOf("/target.qlet"), "target");

  // Deleting a link removes the link alone.
  await(fs->deleteAsset("/dirlink"));
  EXPECT_FALSE(QFileInfo(at("/dirlink")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/secret.qlet"));

  // A storage folder reached through a link of its own still works.
  ASSERT_TRUE(QFile::link(store, temp.path() + "/store-link"));
  // The way to the storage folder may itself be a link. Paths below it must not count as outside
  // because the resolved folder has another name.
  IODirectoryFileSystem linked(configIn(temp.path() + "/store-link"), {});
  await(linked.updateFile("/through.qlet", "t"));
  EXPECT_EQ(contentOf("/through.qlet"), "t");
}

TEST_F(IODirectory, MovesFollowTheDestinationRules) {
  put("/a/b/c.qlet", "c");
  put("/x.qlet", "x");
  put("/y.qlet", "y");
  QDir().mkpath(at("/target"));
  try {
    await(fs->moveAsset("/a", "/a/b/inner"));
    ADD_FAILURE();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.message(), "Destination already exists or is inside source");
    // The error carries the full path on disk, not the path within the store.
    EXPECT_EQ(e.path(), at("/a/b/inner"));
  }
  EXPECT_THROW(await(fs->moveAsset("/x.qlet", "/y.qlet")), FileSystemError);
  EXPECT_EQ(contentOf("/y.qlet"), "y");
  // An empty folder may be taken over.
  const auto moved = await(fs->moveAsset("/a", "/target"));
  ASSERT_TRUE(moved && moved->isDirectory());
  // The contents lie directly in /target, not in /target/a: the moved folder takes the place of
  // the empty one.
  EXPECT_EQ(contentOf("/target/b/c.qlet"), "c");
  EXPECT_FALSE(QFileInfo::exists(at("/a")));

  // Absolute moves outside the storage.
  const QString outside = temp.path() + "/outside.qlet";
  EXPECT_TRUE(await(fs->moveAbsolute(at("/x.qlet"), outside)));
  // By now the source is gone, which gives false instead of an error. Moving a file onto itself is
  // false too and leaves it readable, as the load below shows.
  EXPECT_FALSE(await(fs->moveAbsolute(at("/x.qlet"), outside)));
  EXPECT_FALSE(await(fs->moveAbsolute(outside, outside)));
  EXPECT_EQ(await(fs->loadAbsolute(outside)), QByteArray("x"));
  EXPECT_EQ(await(fs->loadAbsolute(temp.path() + "/none")), std::nullopt);
  await(fs->saveAbsolute(temp.path() + "/new/saved.qlet", "s"));
  const auto read = await(fs->readAbsoluteAsset(temp.path() + "/new/saved.qlet"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->location().absolute());
  EXPECT_EQ(read->size(), 1);
  const auto fetched = await(fs->getAsset(temp.path() + "/new/saved.qlet", FetchOptions{.absolute = true}));
  EXPECT_EQ(fetched->location().path(), temp.path() + "/new/saved.qlet");
}

TEST_F(IODirectory, ConnectionRecordGivesTheFolderAndTheRemoteName) {
  const QString folder = temp.path() + "/work";
  // The empty key gives the connection's folder and documents the folder for that kind below it,
  // so the two join to work/Docs. The configuration's own directory is then not used.
  LocalStorage work({.name = "Work", .paths = {{"", folder}, {"documents", "Docs"}}});
  IODirectoryFileSystem local(configIn(temp.path() + "/unused"), {.storage = work});
  EXPECT_EQ(await(local.getDirectory()), folder + "/Docs");
  EXPECT_EQ(await(local.getAbsolutePath("")), folder + "/Docs");
  EXPECT_EQ(await(local.getAbsolutePath("/a/../b.qlet")), folder + "/Docs/b.qlet");
  // Not there yet: an empty folder named by the connection.
  const auto missing = await(local.getRootDirectory());
  EXPECT_EQ(missing.location().path(), "");
  EXPECT_EQ(missing.location().remote(), "Work");
  const auto file = await(local.createFile("/a.qlet", "1"));
  EXPECT_EQ(file.location().remote(), "Work");
  EXPECT_EQ(await(local.readAsset("/a.qlet"))->location().remote(), "Work");
  EXPECT_TRUE(QFileInfo(folder + "/Docs/a.qlet").isFile());

  // A kind without an entry falls back to the configuration's directory.
  IODirectoryFileSystem packs(configIn(temp.path() + "/packs", "packs"), {.storage = work});
  // The record has an entry for the empty key and for documents, but none for packs; the
  // connection's folder alone is not enough to be used.
  EXPECT_EQ(await(packs.getDirectory()), temp.path() + "/packs");
}

// What a writer that fails half way leaves: the previous file, whole, and
// its own error.
struct WriterGaveUp : std::runtime_error {
  // A type of its own shows that the store hands on the writer's exception instead of wrapping it
  // in a FileSystemError.
  WriterGaveUp() : std::runtime_error("the writer gave up") {}
};

TEST_F(IODirectory, StreamedWritesFillTheFileOrLeaveThePreviousOne) {
  test_support::ensureApplication();
  IODirectoryFileSystem pooled(configIn(store), {.useIsolates = true, .workers = std::make_shared<PoolWorkers>()});
  // Pieces below, at and above what the file gathers before writing, and
  // larger than the slices it sends on to the disk while writing.
  QByteArray expected;
  const QList<qsizetype> sizes{1, 100, 64 * 1024 - 1, 1, 64 * 1024, 3 * kLimit, 7, 70 * 1024, (9 << 20) + 3, 5};
  for (int k = 0; k < sizes.size(); ++k) expected += QByteArray(sizes[k], char('a' + k));
  auto offThread = std::make_shared<std::atomic<bool>>(false);
  const QThread* caller = QThread::currentThread();
  // The writer runs on a pool thread, so it captures copies and reports through a shared atomic
  // rather than a local.
  await(pooled.updateFileStreamed("/doc.qlet", [=](QIODevice& out) {
    *offThread = QThread::currentThread() != caller;
    for (int k = 0; k < sizes.size(); ++k) out.write(QByteArray(sizes[k], char('a' + k)));
  }));
  EXPECT_TRUE(*offThread);
  EXPECT_EQ(contentOf("/doc.qlet"), expected);

  for (IODirectoryFileSystem* writer : {&pooled, fs.get()}) {
    EXPECT_THROW(await(writer->updateFileStreamed("/doc.qlet",
                                                  [](QIODevice& out) {
                                                    // Two mebibytes are more than the file gathers
                                                    // before writing, so part of the new content has
                                                    // been sent to the disk when the writer throws.
                                                    out.write(QByteArray(2 * kLimit, 'x'));
                                                    throw WriterGaveUp();
                                                  })),
                 WriterGaveUp);
    EXPECT_EQ(contentOf("/doc.qlet"), expected);
    EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.qlet"});
  }

  // An absolute path outside the storage, missing folders included.
  const QString outside = temp.path() + "/elsewhere/deep/doc.qlet";
  await(pooled.saveAbsoluteStreamed(outside, [](QIODevice& out) { out.write("outside"); }));
  EXPECT_EQ(await(pooled.loadAbsolute(outside)), QByteArray("outside"));
  EXPECT_THROW(await(pooled.saveAbsoluteStreamed(outside, [](QIODevice&) { throw WriterGaveUp(); })), WriterGaveUp);
  EXPECT_EQ(await(pooled.loadAbsolute(outside)), QByteArray("outside"));
}

// Ranges of another file, copied by the system between the writer's own
// writes, land in order byte for byte; from another file system (where the
// system copies nothing) and past that file's end the writer writes the rest.
TEST_F(IODirectory, RangesOfAnotherFileAreCopiedInOrderOrLeftToTheWriter) {
  QByteArray bytes((9 << 20) + 5, Qt::Uninitialized);
  // Successive bytes go up by 247 or 248 modulo 256 (0, 247, 238 and so on), so a range copied
  // from a neighbouring offset does not match.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 5);
  struct Range {
    std::uint64_t offset, length;
  };
  // Unaligned offsets, with lengths from a few bytes to nearly the whole source. The last range
  // starts 4 bytes before the end and asks for 64, so only 4 exist.
  const std::vector<Range> ranges{{3, 10}, {100, 64 << 10}, {7, (9 << 20) - 7}, {std::uint64_t(bytes.size()) - 4, 64}};
  // The store lies in temp, so a source there shares its file system; /dev/shm is normally a file
  // system of its own.
  for (const QString& folder : {temp.path(), QStringLiteral("/dev/shm")}) {
    SCOPED_TRACE(folder.toStdString());
    QTemporaryDir sourceDir(folder + "/copy-XXXXXX");
    ASSERT_TRUE(sourceDir.isValid());
    {
      QFile file(sourceDir.filePath("source"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const int source = ::open(QFile::encodeName(sourceDir.filePath("source")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    QByteArray expected;
    std::uint64_t copiedInAll = 0;
    writeFileAtomically(at("/copied.qlet"), [&](QIODevice& out) {
      auto* target = dynamic_cast<FileCopyTarget*>(&out);
      ASSERT_TRUE(target);
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        // 1, 1001, 2001 and 3001 bytes of the writer's own come before the ranges. They may still
        // be waiting in memory when the copy is asked for, yet must land ahead of it.
        const QByteArray own(qsizetype(k * 1000 + 1), char('a' + k));
        out.write(own);
        expected += own;
        const Range r = ranges[k];
        const QByteArray wanted = bytes.mid(qsizetype(r.offset), qsizetype(r.length));
        const std::uint64_t copied = target->appendFromFile(source, r.offset, r.length);
        ASSERT_LE(copied, std::uint64_t(wanted.size()));
        copiedInAll += copied;
        out.write(wanted.mid(qsizetype(copied)));
        expected += wanted;
      }
    });
    ::close(source);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(contentOf("/copied.qlet") == expected);
    if (folder == temp.path()) {
      EXPECT_GT(copiedInAll, 0u) << "within one file system the system copies";
    }
  }
}

TEST_F(IODirectory, BackgroundWritesRunOnAWorkerAndStaySerialised) {
  test_support::ensureApplication();
  IODirectoryFileSystem pooled(configIn(store), {.useIsolates = true, .workers = std::make_shared<PoolWorkers>()});
  EXPECT_TRUE(pooled.useIsolates());
  await(pooled.updateFile("/big.qlet", QByteArray(3 * kLimit, 'b')));
  // The much shorter second write must leave nothing of the 3 MiB before it.
  await(pooled.updateFile("/big.qlet", "small"));
  EXPECT_EQ(contentOf("/big.qlet"), "small");

  IODirectoryFileSystem inlined(configIn(store), {.useIsolates = true, .workers = std::make_shared<InlineWorkers>()});
  await(inlined.updateFile("/a/b.qlet", "inline"));
  EXPECT_EQ(contentOf("/a/b.qlet"), "inline");
}

TEST_F(IODirectory, ListingsCarryTheDiskDatesInUtcAndTheSizeAndWorkersReadTheContents) {
  test_support::ensureApplication();
  put("/a/one.qlet", "one");
  put("/a/two.qlet", "second");
  // European summer time began at 01:00 UTC that day, half an hour before this stamp, so a mix-up
  // of local time and UTC is likely to show there. The 250 milliseconds check that fractions
  // survive.
  const QDateTime stamped = QDateTime(QDate(2024, 3, 31), QTime(1, 30, 15, 250), Qt::UTC);
  {
    QFile file(at("/a/one.qlet"));
    // ReadWrite keeps the content; opening with WriteOnly would cut the file to nothing and spoil
    // the size checked later.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamped, QFileDevice::FileModificationTime));
  }
  IODirectoryFileSystem pooled(configIn(store), {.useIsolates = true, .workers = std::make_shared<PoolWorkers>()});
  for (const bool readData : {false, true}) {
    const auto folder = await(pooled.readAsset("/a", {.readData = readData}));
    ASSERT_TRUE(folder && folder->asDirectory());
    std::map<QString, FileSystemFile<QByteArray>> files;
    for (const auto& child : folder->asDirectory()->assets()) files.emplace(child.location().path(), *child.asFile());
    ASSERT_EQ(files.size(), 2u);
    const auto& one = files.at("/a/one.qlet");
    ASSERT_TRUE(one.lastModified());
    EXPECT_EQ(*one.lastModified(), stamped);
    // Two QDateTime values are equal when they mean the same instant, whatever their zone, so UTC
    // is checked apart.
    EXPECT_EQ(one.lastModified()->timeSpec(), Qt::UTC);
    EXPECT_EQ(one.size(), 3);
    EXPECT_EQ(files.at("/a/two.qlet").size(), 6);
    EXPECT_EQ(one.data().has_value(), readData);
    if (readData) {
      EXPECT_EQ(*files.at("/a/two.qlet").data(), "second");
    }
  }
  const auto single = await(pooled.readAsset("/a/two.qlet", {.readData = true}));
  ASSERT_TRUE(single && single->asFile() && single->asFile()->data());
  EXPECT_EQ(*single->asFile()->data(), "second");
  EXPECT_TRUE(single->asFile()->lastModified().has_value());
}

// A large folder is looked at in two halves at once: every entry comes back
// once, with its own size, folders among them.
TEST_F(IODirectory, ALargeFolderListsEveryEntryOnceWithItsOwnSize) {
  constexpr int kFiles = 600;
  // File i holds i + 1 bytes, so n0 has 1 and n599 has 600: a size handed to the wrong entry is
  // caught by its number.
  for (int i = 0; i < kFiles; ++i) put(QStringLiteral("/big/n%1.qlet").arg(i), QByteArray(i + 1, 'x'));
  await(fs->createDirectory("/big/sub"));
  const auto folder = await(fs->readAsset("/big"));
  ASSERT_TRUE(folder && folder->asDirectory());
  std::map<QString, std::optional<std::int64_t>> sizes;
  for (const auto& child : folder->asDirectory()->assets())
    EXPECT_TRUE(sizes.emplace(child.location().path(), child.size()).second) << child.location().path().toStdString();
  // The 600 files and the one subfolder; a path listed twice was already reported by emplace
  // above.
  ASSERT_EQ(sizes.size(), std::size_t(kFiles + 1));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(sizes[QStringLiteral("/big/n%1.qlet").arg(i)], i + 1) << i;
  EXPECT_TRUE(sizes.contains("/big/sub"));
}

TEST(PlatformFileSystem, PicksTheBackEndForTheRecord) {
  QTemporaryDir temp;
  const auto defaults = DirectoryFileSystem::fromPlatform(configIn(temp.path()), std::nullopt);
  EXPECT_EQ(defaults->remoteName(), "");
  EXPECT_FALSE(defaults->storage());

  const LocalStorage local({.name = "Disk", .paths = {{"", temp.path()}}});
  const auto isolated = DirectoryFileSystem::fromPlatform(configIn(temp.path()), local, {.useIsolates = true});
  // fromPlatform returns the base type, so the cast is what tells which back end was chosen.
  const auto* io = dynamic_cast<IODirectoryFileSystem*>(isolated.get());
  ASSERT_TRUE(io);
  EXPECT_TRUE(io->useIsolates());
  EXPECT_EQ(isolated->remoteName(), "Disk");

  // The same flag with a WebDAV record changes nothing: its writes go to the cache and the queue.
  const DavRemoteStorage dav({.username = "me", .url = "https://h/"});
  // The record's type decides the back end here, and the remote name is put together from dav:,
  // the user and the address.
  const auto remote = DirectoryFileSystem::fromPlatform(configIn(temp.path()), dav, {.useIsolates = true});
  EXPECT_TRUE(dynamic_cast<DavRemoteDirectoryFileSystem*>(remote.get()));
  EXPECT_EQ(remote->remoteName(), "dav:me@https://h/");
}

}  // namespace
}  // namespace quillet

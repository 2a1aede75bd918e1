/*
 * Runs the typed stores over byte stores and checks both sides of the codec: values saved through
 * the typed store are looked up as bytes below it, and bytes planted below are read back as
 * values. The codecs are small fakes that count decodes or note the encoding thread, so a test can
 * also show that something did not happen. Directory stores and key stores are each tried over a
 * mock and over a real temporary folder.
 */
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/api/mock_file_system.h>
#include <tov_file_system/api/mock_key_file_system.h>
#include <tov_file_system/api/typed_directory_file_system.h>
#include <tov_file_system/api/typed_key_file_system.h>

#include <async_state/workers/inline_workers.h>
#include <async_state/workers/pool_workers.h>

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

// Notes are stored as "note:" followed by their text; anything else is no note.
struct NoteCodec {
  // Shared, because the codec is handed to a store while the test goes on reading the same
  // counter.
  std::shared_ptr<int> decodes = std::make_shared<int>(0);

  // The decoder captures a copy of the pointer rather than this object, so the codec stays valid
  // after the NoteCodec is gone. Without an argument the creation hook is an empty function.
  TypedCodec<QString> codec(std::function<std::optional<QString>(const QString&)> onCreate = {}) const {
    auto counter = decodes;
    return {.onEncode = [](const QString& note) { return "note:" + note.toUtf8(); },
            .onDecode =
                [counter](const QByteArray& bytes) {
                  // Counted before the prefix is checked, so a failed decode counts as well.
                  ++*counter;
                  if (!bytes.startsWith("note:")) throw std::runtime_error("Not a note");
                  return QString::fromUtf8(bytes.mid(5));
                },
            .onCreate = std::move(onCreate)};
  }
};

// The same bytes written in pieces; the byte encoder must not be asked.
// Records whether it ran off the calling thread.
TypedCodec<QString> streamedCodec(std::shared_ptr<std::atomic<bool>> offThread) {
  // This is the thread that builds the codec, not one that encodes, so the function must be called
  // on the test's own thread. Each encoding overwrites the flag with its own answer.
  const QThread* caller = QThread::currentThread();
  return {.onEncode = [](const QString&) -> QByteArray { throw std::logic_error("the streamed encoder is given"); },
          .onDecode = [](const QByteArray& bytes) { return QString::fromUtf8(bytes.mid(5)); },
          .onCreate = {},
          .onEncodeTo =
              [offThread, caller](const QString& note, QIODevice& out) {
                *offThread = QThread::currentThread() != caller;
                out.write("note:");
                for (const QChar c : note) out.write(QString(c).toUtf8());
              }};
}

// The mark is added on each call, so the number of marks in a value tells how often the hook ran.
std::optional<QString> stamped(const QString& note) { return note + " (new)"; }

// Sorted, so that a comparison does not depend on the order of the listing. Only direct children
// are named: /dir appears, but not /dir/b.qlet.
QStringList namesOf(const FileSystemDirectory<QString>& folder) {
  QStringList names;
  for (const auto& child : folder.assets()) names.append(child.location().path());
  names.sort();
  return names;
}

TEST(TypedDirectoryFileSystem, KeepsValuesThroughTheCodec) {
  NoteCodec notes;
  auto bytes = std::make_shared<MockFileSystem>(configIn("/data"));
  TypedDirectoryFileSystem<QString> typed(configIn("/data"), notes.codec(), bytes);
  await(typed.updateFile("/a.qlet", "first"));
  EXPECT_EQ(*bytes->content().find("/a.qlet"), "note:first");
  EXPECT_EQ(await(typed.readAsset("/a.qlet"))->asFile()->data(), QString("first"));

  // One file that does not decode: listed without it, read directly it fails.
  await(bytes->updateFile("/broken.qlet", "garbage"));
  await(typed.updateFile("/dir/b.qlet", "second"));
  const auto root = await(typed.getRootDirectory());
  EXPECT_EQ(namesOf(root), (QStringList{"/a.qlet", "/dir"}));
  EXPECT_THROW(await(typed.readAsset("/broken.qlet")), std::runtime_error);
  // Asking whether a file exists does not depend on its content, so the file that cannot be
  // decoded is still there.
  EXPECT_TRUE(await(typed.hasAsset("/broken.qlet")));

  // Moving converts the moved entry; reading without data decodes nothing.
  const int before = *notes.decodes;
  // The entry itself is returned, only its data is empty, which is why the file can be
  // dereferenced here.
  EXPECT_FALSE(await(typed.readAsset("/a.qlet", ReadOptions{.readData = false}))->asFile()->data());
  EXPECT_EQ(*notes.decodes, before);
  EXPECT_EQ(await(typed.moveAsset("/a.qlet", "/moved.qlet"))->asFile()->data(), QString("first"));

  // Reset empties the wrapped store, undecodable files too.
  await(typed.reset());
  EXPECT_TRUE(bytes->content().entries().empty());
}

TEST(TypedDirectoryFileSystem, CreationHookAppliesToNewFilesAndCopies) {
  NoteCodec notes;
  auto bytes = std::make_shared<MockFileSystem>(configIn("/data"));
  TypedDirectoryFileSystem<QString> typed(configIn("/data"), notes.codec(stamped), bytes);
  EXPECT_EQ(await(typed.createFile("/a.qlet", "plan")).data(), QString("plan (new)"));
  // The target is the source's own path, which is taken, so the copy gets the first free number.
  // The hook runs on the copied value again: "plan" became "plan (new)" on creation and becomes
  // "plan (new) (new)" in the copy.
  const auto copy = await(typed.duplicateAsset("/a.qlet", "/a.qlet"));
  EXPECT_EQ(copy->location().path(), "/a (1).qlet");
  EXPECT_EQ(await(typed.readAsset("/a (1).qlet"))->asFile()->data(), QString("plan (new) (new)"));

  // A hook that gives none keeps the value.
  TypedDirectoryFileSystem<QString> plain(configIn("/data"), notes.codec([](const QString&) { return std::nullopt; }),
                                          std::make_shared<MockFileSystem>(configIn("/data")));
  EXPECT_EQ(await(plain.createFile("/b.qlet", "kept")).data(), QString("kept"));
}

TEST(TypedDirectoryFileSystem, BuildsALocalStoreThatWritesInAWorker) {
  QTemporaryDir temp;
  NoteCodec notes;
  int defaults = 0;
  const QString docs = temp.path() + "/Documents";
  // The defaults callback receives the store itself and returns the task of its write, so
  // initialisation can wait for the welcome file.
  const auto typed = TypedDirectoryFileSystem<QString>::build(
      configIn(docs), notes.codec(),
      [&defaults](TypedDirectoryFileSystem<QString>& store) {
        ++defaults;
        return store.updateFile("/Welcome.qlet", "hello");
      },
      std::nullopt, std::make_shared<InlineWorkers>());
  const auto* io = dynamic_cast<IODirectoryFileSystem*>(typed->fileSystem().get());
  ASSERT_TRUE(io);
  EXPECT_TRUE(io->useIsolates());
  await(typed->initialize());
  // The second call finds the store initialised and must not run the defaults again, which could
  // overwrite a file changed since.
  await(typed->initialize());
  EXPECT_EQ(defaults, 1);
  QFile file(docs + "/Welcome.qlet");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "note:hello");
  // The first argument is the content. The empty name falls back to the configuration's unnamed
  // name, fixed to 2026-03-05 in the test support, and the suffix is added to it.
  EXPECT_EQ(await(typed->createFileWithName("x", QString(), {.suffix = ".qlet"})).location().path(),
            "/2026-03-05.qlet");

  await(typed->saveAbsolute(temp.path() + "/outside.bin", "raw"));
  // The absolute calls reach outside the store's folder, and these two pass bytes through without
  // the codec. The typed read below does decode, so "raw", lacking the prefix, makes it throw.
  EXPECT_EQ(await(typed->loadAbsolute(temp.path() + "/outside.bin")), QByteArray("raw"));
  EXPECT_THROW(await(typed->readAbsoluteAsset(temp.path() + "/outside.bin")), std::runtime_error);
}

TEST(TypedDirectoryFileSystem, AStreamedEncoderWritesWhereTheStoreWrites) {
  // The pool's result comes back through the event loop, which needs an application object.
  test_support::ensureApplication();
  QTemporaryDir temp;
  auto offThread = std::make_shared<std::atomic<bool>>(false);
  // A local store with a worker: encoded there, straight into the file.
  auto local = std::make_shared<IODirectoryFileSystem>(
      configIn(temp.path()),
      IODirectoryFileSystem::Options{.useIsolates = true, .workers = std::make_shared<PoolWorkers>()});
  TypedDirectoryFileSystem<QString> onDisk(configIn(temp.path()), streamedCodec(offThread), local);
  await(onDisk.updateFile("/dir/a.qlet", "streamed"));
  QFile file(temp.path() + "/dir/a.qlet");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "note:streamed");
  EXPECT_TRUE(*offThread);
  // The path from the write above is taken, so creating picks a numbered name in the same folder,
  // whereas updateFile writes to exactly the path it is given.
  EXPECT_EQ(await(onDisk.createFile("/dir/a.qlet", "copy")).location().path(), "/dir/a (1).qlet");

  // A store that needs bytes gets them collected from the same encoder.
  auto memory = std::make_shared<MockFileSystem>(configIn("/data"));
  TypedDirectoryFileSystem<QString> inMemory(configIn("/data"), streamedCodec(offThread), memory);
  await(inMemory.updateFile("/b.qlet", "collected"));
  EXPECT_EQ(*memory->content().find("/b.qlet"), "note:collected");
  // The flag was true after the disk test, so false shows that the encoder ran again, this time on
  // the calling thread.
  EXPECT_FALSE(*offThread);
}

TEST(TypedKeyFileSystem, AStreamedEncoderWritesWhereTheStoreWrites) {
  QTemporaryDir temp;
  auto offThread = std::make_shared<std::atomic<bool>>(false);
  // The key store gets no workers here, and the flag is not checked; what counts is that the
  // streamed encoder's output reaches the file, since the byte encoder would throw.
  TypedKeyFileSystem<QString> onDisk(
      configIn(temp.path(), "templates"), streamedCodec(offThread),
      KeyDirectoryFileSystem::build(configIn(temp.path(), "templates"), {}, std::nullopt));
  // Missing folders of the key are created first, as for bytes.
  await(onDisk.updateFile("/new/t.qlet", "template"));
  QFile file(temp.path() + "/new/t.qlet");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "note:template");

  auto memory = std::make_shared<MockKeyFileSystem>(configIn("/data"));
  TypedKeyFileSystem<QString> inMemory(configIn("/data"), streamedCodec(offThread), memory);
  await(inMemory.updateFile("/p.qlet", "pack"));
  EXPECT_EQ(await(memory->getFile("/p.qlet")), QByteArray("note:pack"));
}

TEST(TypedKeyFileSystem, KeepsValuesThroughTheCodec) {
  NoteCodec notes;
  auto bytes = std::make_shared<MockKeyFileSystem>(configIn("/data"));
  int defaults = 0;
  // The defaults are written with updateFile, which skips the creation hook, so the value stays
  // "plain" without the mark.
  TypedKeyFileSystem<QString> typed(configIn("/data"), notes.codec(stamped), bytes,
                                    [&defaults](TypedKeyFileSystem<QString>& store) {
                                      ++defaults;
                                      return store.updateFile("/Plain.qlet", "plain");
                                    });
  await(typed.initialize());
  EXPECT_EQ(defaults, 1);
  // Initialising the typed store also initialises the byte store it wraps.
  EXPECT_TRUE(await(bytes->isInitialized()));

  // A missing key is none without asking the codec.
  const int before = *notes.decodes;
  EXPECT_EQ(await(typed.getFile("/missing.qlet")), std::nullopt);
  EXPECT_EQ(*notes.decodes, before);

  // The name comes without a leading slash and is matched to the existing /Plain.qlet, so the new
  // value gets a number. The returned key is the one to read it by.
  EXPECT_EQ(await(typed.createFile("Plain.qlet", "mine")), "/Plain (1).qlet");
  EXPECT_EQ(await(typed.getFile("/Plain (1).qlet")), QString("mine (new)"));
  await(bytes->updateFile("/broken.qlet", "garbage"));
  EXPECT_THROW(await(typed.getFile("/broken.qlet")), std::runtime_error);
  // Listings leave the undecodable value out.
  QStringList values;
  // Reading the data without a check relies on the listing leaving out /broken.qlet. The values
  // are not sorted, so the comparison fixes their order too.
  for (const auto& file : await(typed.getFiles())) values.append(*file.data());
  EXPECT_EQ(values, (QStringList{"plain", "mine (new)"}));

  // A forced initialisation deletes every value and creates the defaults again.
  await(typed.initialize(true));
  EXPECT_EQ(defaults, 2);
  // Both /Plain (1).qlet and the undecodable /broken.qlet are gone; only the default is back.
  EXPECT_EQ(await(typed.getKeys()), QStringList{"/Plain.qlet"});
}

TEST(TypedKeyFileSystem, BuildsOverALocalFolder) {
  QTemporaryDir temp;
  NoteCodec notes;
  const auto typed =
      TypedKeyFileSystem<QString>::build(configIn(temp.path(), "documentstates"), notes.codec(), std::nullopt);
  await(typed->initialize());
  await(typed->updateFile("/states/x.json", "view"));
  // The key is found without its leading slash as well.
  EXPECT_EQ(await(typed->getFile("states/x.json")), QString("view"));
  // The requested key does not exist, so the call falls back to a stored value, and the one from
  // x.json is the only one there.
  EXPECT_EQ(await(typed->getDefaultFile("/none.json")), QString("view"));
  EXPECT_TRUE(await(typed->hasKey("/states/x.json")));
  await(typed->deleteFile("/states/x.json"));
  EXPECT_FALSE(await(typed->hasKey("/states/x.json")));
}

}  // namespace
}  // namespace quillet

#pragma once

// The application's side of the OneNote reader library (onenote_reader.so):
// it opens the library from a fixed place, checks that it is a library of
// this interface, and hands it the bytes of a section, of a notebook package
// or of the files of a notebook's folder.
// The library parses on its own threads and answers each call with one
// message, which reaches the UI thread through Qt's event loop. A call that
// gets no answer within its time limit fails. UI thread only.

#include <onenote_bridge/wire/onenote_model.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillet {

// A failure of the bridge itself: the library cannot be used, is of another
// interface, or did not answer in time.
class OneNoteBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file of a notebook's folder: its path below the folder of the
// notebook's table of contents, with "/" between folders.
struct OneNoteNotebookFile {
  QString path;
  QByteArray bytes;
};

class OneNoteBridge {
 public:
  // Names the library to open instead of the one next to the program: a
  // development build's library, by its absolute path.
  static constexpr const char* kLibraryVariable = "QUILLET_ONENOTE_READER";
  static constexpr std::chrono::seconds kDefaultCallLimit{120};

  struct Options {
    // Absolute path of the library file.
    QString libraryPath;
    // What the library's bridge_content_hash must return.
    std::int32_t contentHash;
    std::chrono::milliseconds callLimit = kDefaultCallLimit;
  };

  // The library's place: the variable's path when it is set, else
  // onenote_reader.so in the program's own folder. Never a search path and
  // never the working directory.
  static QString defaultLibraryPath();
  static Options defaultOptions();

  // The bridge of the process, over the default library. Its first
  // initialisation is kept: a failed one fails every later import of the run
  // with the same error.
  static OneNoteBridge& shared();

  explicit OneNoteBridge(Options options);
  ~OneNoteBridge();
  OneNoteBridge(const OneNoteBridge&) = delete;
  OneNoteBridge& operator=(const OneNoteBridge&) = delete;

  // Opens and checks the library and runs its init_app; fails when already
  // initialised.
  QCoro::Task<> init();
  // init() once; every later call waits for that one's outcome.
  QCoro::Task<> ensureInitialized();
  bool initialized() const;

  QCoro::Task<onenote::OneNoteNotebook> parsePackageBytes(QByteArray bytes);
  // fileName: the section's name followed by ".one".
  QCoro::Task<onenote::OneNoteSection> parseSectionBytes(QByteArray bytes, QString fileName);
  // The notebook of a folder's files: its table of contents and sections.
  QCoro::Task<onenote::OneNoteNotebook> parseNotebookFiles(std::vector<OneNoteNotebookFile> files);

  // The path of the file the system actually loaded, once initialised.
  std::optional<QString> loadedPath() const;

  // The loaded library and its calls (defined with the code).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillet

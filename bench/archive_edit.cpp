// "Open, change a page, save" as one process, for archive_bench: what a user
// does when the program opens a document, one page changes and it is saved.
// It opens the document as the editor opens a large one (read where it lies,
// or read whole when asked), replaces one page with the page stored in a
// file, and saves over the document through the atomic write the local store
// saves with, streamed as the store streams it. A program of its own, as zip,
// its peer, is one: it links the document model and the atomic write, not
// the benchmark's stores and what sets them up, which are no part of this
// work.
//
// Usage: archive_edit <document> <page stem> <page file> [whole]

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>

#include <tov_file_system/api/atomic_write.h>

#include <QFile>
#include <QString>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

using namespace quillet;

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "whole")) {
    std::fprintf(stderr, "usage: archive_edit <document> <page stem> <page file> [whole]\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]), stem = QString::fromLocal8Bit(argv[2]);
  try {
    std::optional<NoteFile> file = argc == 5 ? std::nullopt : NoteFile::readWhereItLies(path);
    if (!file) file = NoteFile(readWholeFile(path));
    const std::optional<NoteData> opened = file->load();
    if (!opened) return 4;
    QFile page(QString::fromLocal8Bit(argv[3]));
    if (!page.open(QIODevice::ReadOnly)) return 3;
    const NoteData edited = opened->setRawPage(page.readAll(), stem).first;
    writeFileAtomically(path, [&](QIODevice& out) { edited.exportTo(out); });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "archive_edit: %s\n", error.what());
    return 5;
  }
  return 0;
}

#pragma once

// A Xournal++ file read on a thread of its own, so that the window goes on
// while a large notebook is read: the share read and the first page reach
// the caller's thread as they come, and the reading stops as soon as the
// caller no longer wants it or the application quits.

#include <quillet_api/converter/xopp_limits.h>
#include <quillet_api/models/document/note_data.h>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quillet {

// Each is called on the thread that started the reading.
struct XoppReadingHooks {
  // The share of the file read, from 0 to 1.
  std::function<void(double share)> progress;
  // The document of the first page, before the rest is read
  // (XoppImportWatch::firstPage).
  std::function<void(NoteData firstPage)> firstPage;
  // Asked while it reads; false stops the reading.
  std::function<bool()> wanted;
};

// The imported document. Throws what xoppMigrator throws, and
// XoppImportCancelled once the reading is no longer wanted.
QCoro::Task<NoteData> readXoppInBackground(QByteArray bytes, XoppReadingHooks hooks, XoppLimits limits = {});

}  // namespace quillet

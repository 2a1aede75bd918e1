/*
 * Reads a zip archive with libzip, either listing the names of its entries or fetching the bytes
 * of one. Each call opens the archive afresh and lets it go on return, so a file replaced between
 * calls is seen as it then is.
 */
#include <host/tests/x11_tests/zip_entries.h>

#include <QFile>

#include <zip.h>

#include <memory>

namespace quillet {
namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// A failed open leaves the pointer null, and unique_ptr does not call zip_discard on null. Nothing
// is written back on closing.
Archive openArchive(const QString& file) {
  int error = 0;
  return Archive(zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error), &zip_discard);
}

}  // namespace

QList<QByteArray> zipEntryNames(const QString& file) {
  QList<QByteArray> names;
  const Archive archive = openArchive(file);
  if (!archive) return names;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW)) names << QByteArray(name);
  }
  return names;
}

QByteArray zipEntry(const QString& file, const QString& entryName) {
  const QByteArray name = entryName.toUtf8();
  const Archive archive = openArchive(file);
  if (!archive) return {};
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The buffer below needs the size, so an entry without a known size counts as unreadable.
  if (zip_stat(archive.get(), name.constData(), ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return {};
  // Declared after the archive and so closed before it, as the entry reads through it.
  const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen(archive.get(), name.constData(), 0),
                                                                 &zip_fclose);
  if (!entry) return {};
  QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
  // A short read would leave uninitialized bytes at the end, so nothing is returned then.
  if (zip_fread(entry.get(), bytes.data(), stat.size) != zip_int64_t(stat.size)) return {};
  return bytes;
}

}  // namespace quillet

#pragma once

// ZIP archives written entry by entry with libzip, so that tests can make
// the hostile ones no writer of ours would: ".." and absolute names, drive
// colons, symbolic links.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <zip.h>

#include <stdexcept>
#include <vector>

namespace quillet::test_support {

struct ZipEntrySpec {
  QString name;
  QByteArray content;
  bool symlink = false;
};

inline QByteArray zipOf(const std::vector<ZipEntrySpec>& entries) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("archive.zip").toUtf8();
  int error = 0;
  zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  std::vector<QByteArray> keep;
  keep.reserve(entries.size());
  for (const ZipEntrySpec& entry : entries) {
    keep.push_back(entry.content);
    zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    const QByteArray name = entry.name.toUtf8();
    const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    if (entry.symlink) zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
  QFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("archive not written");
  return file.readAll();
}

}  // namespace quillet::test_support

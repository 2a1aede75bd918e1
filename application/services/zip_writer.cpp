/*
 * Builds a ZIP archive in a growing memory buffer through libzip. The constructor opens an archive
 * over the buffer, addFolder and addFile register entries that describe then completes, and finish
 * closes the archive, which writes it, and reads the buffer back. Calls go in that order, with
 * finish once at the end. Failures throw std::runtime_error.
 */
#include <application/services/zip_writer.h>

#include <zip.h>

#include <ctime>
#include <stdexcept>

namespace quillet {

ZipWriter::ZipWriter() {
  zip_error_t error;
  zip_error_init(&error);
  source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (source_) zip_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  // A null zip_ covers both failures above. The destructor does not run when a constructor throws,
  // and a failed open leaves the source with the caller, so it is freed here.
  if (!zip_) {
    if (source_) zip_source_free(source_);
    throw std::runtime_error("Could not start the archive");
  }
  // The archive's close must leave the buffer for finish() to read.
  zip_source_keep(source_);
}

ZipWriter::~ZipWriter() {
  // Still set when finish() was not reached or its close failed; discarding drops the entries
  // without writing them.
  if (zip_) zip_discard(zip_);
  if (source_) zip_source_free(source_);
}

void ZipWriter::addFolder(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t at = zip_dir_add(zip_, utf8.constData(), ZIP_FL_ENC_UTF_8);
  if (at < 0) fail(name);
  describe(zip_uint64_t(at), 040755, ZIP_CM_STORE, name);
}

void ZipWriter::addFile(const QString& name, QByteArray data) {
  // A deque keeps references to its elements valid as it grows at the end, so the pointer handed
  // to libzip survives later calls.
  const QByteArray& kept = contents_.emplace_back(std::move(data));
  zip_source_t* buffer = zip_source_buffer(zip_, kept.constData(), zip_uint64_t(kept.size()), 0);
  if (!buffer) fail(name);
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t at = zip_file_add(zip_, utf8.constData(), buffer, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  // The archive takes over the buffer source only on success; after a failure it is still ours to
  // free.
  if (at < 0) {
    zip_source_free(buffer);
    fail(name);
  }
  describe(zip_uint64_t(at), 0100644, ZIP_CM_DEFLATE, name);
}

QByteArray ZipWriter::finish() {
  if (zip_close(zip_) < 0) fail(QStringLiteral("the archive"));
  // A successful close has freed the archive. Clearing the pointer before the steps that can throw
  // keeps the destructor from discarding it again.
  zip_ = nullptr;
  QByteArray out;
  if (zip_source_open(source_) < 0) throw std::runtime_error("Could not read the archive");
  zip_source_seek(source_, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(source_);
  zip_source_seek(source_, 0, SEEK_SET);
  out.resize(qsizetype(size));
  if (size > 0 && zip_source_read(source_, out.data(), zip_uint64_t(size)) != size) {
    zip_source_close(source_);
    throw std::runtime_error("Could not read the archive");
  }
  zip_source_close(source_);
  return out;
}

// Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and becomes
// 0x81A40000. The file type bits in the mode tell folders (040000) from regular files (0100000).
void ZipWriter::describe(unsigned long long at, unsigned mode, int method, const QString& name) {
  if (zip_set_file_compression(zip_, zip_uint64_t(at), zip_int32_t(method), 0) < 0 ||
      zip_file_set_external_attributes(zip_, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16) < 0 ||
      zip_file_set_mtime(zip_, zip_uint64_t(at), std::time(nullptr), 0) < 0) {
    fail(name);
  }
}

void ZipWriter::fail(const QString& name) {
  throw std::runtime_error(QStringLiteral("Could not add %1 to the archive: %2")
                               .arg(name, QString::fromUtf8(zip_strerror(zip_)))
                               .toStdString());
}

}  // namespace quillet

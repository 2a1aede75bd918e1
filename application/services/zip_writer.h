#pragma once

// A ZIP archive built in memory with libzip: folders stored, files deflated
// with mode 0644 and the current time, names in UTF-8.

#include <QByteArray>
#include <QString>

#include <deque>

struct zip;
struct zip_source;

namespace quillet {

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addFolder(const QString& name);
  // Replaces an entry of the same name.
  void addFile(const QString& name, QByteArray data);
  // The archive's bytes; the writer takes no more entries after this.
  QByteArray finish();

 private:
  void describe(unsigned long long at, unsigned mode, int method, const QString& name);
  [[noreturn]] void fail(const QString& name);

  zip_source* source_ = nullptr;
  zip* zip_ = nullptr;
  // libzip reads the bytes at close: they stay here until then.
  std::deque<QByteArray> contents_;
};

}  // namespace quillet

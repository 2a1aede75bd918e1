#pragma once

#include <quillet_api/converter/xopp_limits.h>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

namespace quillet {
class ZipArchive;
}

namespace quillet::xopp_import {

// The most XML text a file may unpack to, unless the import is given another limit.
constexpr qsizetype kMaxXmlSize = XoppLimits().maxXmlSize;

// The content of gzip data (one or more members), at most limit bytes.
// Throws XoppFormatError.
QByteArray gunzip(const QByteArray& bytes, qsizetype limit = kMaxXmlSize);

// The XML text of a Xournal++ file (a ZIP package, by its signature, or gzip
// data) in chunks as it unpacks: a thread inflates and checks the text ahead
// of the reader, a few chunks at most, so the whole text never exists at
// once. The errors are those of unpacking the whole file first: a damaged
// package throws on construction; data that is not gzip, ends early, unpacks
// too large or is not UTF-8 throws from next() or drain(), and the unpacking
// errors win over a UTF-8 error before them, as they would in one pass.
class XoppTextSource {
 public:
  // maxXmlSize: the most text the file may unpack to.
  explicit XoppTextSource(const QByteArray& bytes, qsizetype maxXmlSize = kMaxXmlSize);
  ~XoppTextSource();
  XoppTextSource(const XoppTextSource&) = delete;
  XoppTextSource& operator=(const XoppTextSource&) = delete;

  // The package the attachments come from; none for the gzip form.
  const std::shared_ptr<const ZipArchive>& archive() const;
  // The next chunk of text; false after the last.
  bool next(QByteArray& chunk);
  // The share of the file's bytes unpacked so far, from 0 to 1; any thread.
  double readShare() const;
  // Called by next() before each chunk, on the reader's thread; what it
  // throws ends the reading there.
  void setChunkHook(std::function<void()> hook);
  // Reads the rest only for its errors, for a reader that stopped early.
  void drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quillet::xopp_import

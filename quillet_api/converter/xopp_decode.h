#pragma once

#include <quillet_api/converter/xopp_xml.h>

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace quillet {
class ZipArchive;
}

namespace quillet::xopp_import {

// The most XML text a file may unpack to; far above any real document, it
// keeps a small crafted file from claiming all memory.
constexpr qsizetype kMaxXmlSize = qsizetype(256) << 20;

// A decoded file: its XML, and the package its attachments come from (none
// for the gzip form).
struct XoppContainer {
  XmlTree xml;
  std::shared_ptr<const ZipArchive> archive;
};

// The content of gzip data (one or more members), at most limit bytes.
// Throws XoppFormatError.
QByteArray gunzip(const QByteArray& bytes, qsizetype limit = kMaxXmlSize);
// A ZIP package (by its signature) or gzip data, its XML parsed.
XoppContainer decodeXopp(const QByteArray& bytes);

}  // namespace quillet::xopp_import

#include <quillet_api/converter/xopp_decode.h>

#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/archive/zip_archive.h>

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quillet::xopp_import {

namespace {

[[noreturn]] void fail(const std::string& message) { throw XoppFormatError(message); }

[[noreturn]] void failTooLarge(qsizetype limit) {
  const std::string size =
      limit % (qsizetype(1) << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
  fail("Xournal++ document is larger than " + size + " when unpacked");
}

bool isGzipStart(const char* data, qsizetype size) {
  return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

QByteArray packageXml(const ZipArchive& archive) {
  const auto index = archive.indexOf(QStringLiteral("content.xml"));
  if (!index || archive.entries()[*index].isFolder) fail("Xournal++ package has no content.xml");
  // The declared size is checked first so that nothing is inflated for a
  // document that would be refused anyway; the reader holds an entry to it.
  if (archive.entries()[*index].size > std::uint64_t(kMaxXmlSize)) failTooLarge(kMaxXmlSize);
  QByteArray xml = archive.read(*index);
  if (xml.size() > kMaxXmlSize) failTooLarge(kMaxXmlSize);
  return xml;
}

}  // namespace

QByteArray gunzip(const QByteArray& bytes, qsizetype limit) {
  if (bytes.isEmpty()) fail("Xournal++ file is empty");
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail("Cannot start gzip decompression");
  struct Release {
    z_stream* stream;
    ~Release() { inflateEnd(stream); }
  } release{&stream};

  const char* input = bytes.constData();
  qsizetype consumed = 0;
  QByteArray out;
  // The last member's size (modulo 4 GiB) from its trailer: only a hint for
  // the first allocation, which grows as needed.
  if (bytes.size() >= 18) {
    const auto* trailer = reinterpret_cast<const unsigned char*>(input + bytes.size() - 4);
    const qsizetype hint = qsizetype(trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint32_t(trailer[3]) << 24);
    // deflate shrinks data at most about 1032 times, so a forged trailer cannot claim more.
    out.resize(std::min({hint + 1, limit + 1, bytes.size() * 1032 + 1}));
  }
  qsizetype size = 0;
  for (;;) {
    if (stream.avail_in == 0 && consumed < bytes.size()) {
      const qsizetype chunk = std::min<qsizetype>(bytes.size() - consumed, qsizetype(1) << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input + consumed));
      stream.avail_in = uInt(chunk);
      consumed += chunk;
    }
    if (size == out.size()) {
      // One byte beyond the limit tells a document that just fits from one that does not.
      const qsizetype grown = std::min<qsizetype>(limit + 1, std::max<qsizetype>(out.size() * 2, qsizetype(1) << 16));
      out.resize(grown);
    }
    const qsizetype room = std::min<qsizetype>(out.size() - size, UINT_MAX);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + size);
    stream.avail_out = uInt(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    size += room - qsizetype(stream.avail_out);
    if (size > limit) failTooLarge(limit);
    if (status == Z_STREAM_END) {
      // gzip allows several members one after the other; anything else after
      // the first member is ignored, as gzip itself does with trailing bytes.
      const qsizetype left = qsizetype(stream.avail_in) + (bytes.size() - consumed);
      const char* next = input + (bytes.size() - left);
      if (!isGzipStart(next, left) || inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == bytes.size()) {
      fail("Xournal++ file ends inside its gzip data");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      fail(std::string("Xournal++ file is neither a ZIP package nor gzip data: ") +
           (stream.msg ? stream.msg : "inflate error " + std::to_string(status)));
    }
  }
  out.resize(size);
  return out;
}

XoppContainer decodeXopp(const QByteArray& bytes) {
  XoppContainer container;
  QByteArray xml;
  if (bytes.size() >= 4 && bytes.startsWith(QByteArrayView("PK\x03\x04", 4))) {
    container.archive = ZipArchive::open(bytes);
    xml = packageXml(*container.archive);
  } else {
    xml = gunzip(bytes);
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(xml);
  if (decoder.hasError()) fail("Xournal++ document is not valid UTF-8");
  xml.clear();
  container.xml = XmlTree::parse(text);
  return container;
}

}  // namespace quillet::xopp_import

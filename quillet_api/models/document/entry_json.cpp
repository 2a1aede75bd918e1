#include <quillet_api/models/document/entry_json.h>

#include <quillet_api/archive/zip_archive.h>

#include <record_kit/core/spread_work.h>

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillet {

bool isValidUtf8(const QByteArray& bytes) {
  // Decoded a piece at a time into one small buffer: a large entry costs no
  // memory to check.
  constexpr qsizetype kPiece = qsizetype(64) << 10;
  QStringDecoder decoder(QStringDecoder::Utf8);
  std::vector<QChar> buffer(std::size_t(decoder.requiredSpace(kPiece)) + 2);
  for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += kPiece)
    decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes).sliced(at, std::min(kPiece, bytes.size() - at)));
  // A sequence left open at the end is an error too.
  if (!decoder.hasError()) decoder.appendToBuffer(buffer.data(), QByteArrayView("\n", 1));
  return !decoder.hasError();
}

// The archive's reads leave room for the parser to read in place.
static_assert(ZipArchive::kSpareAfterRead >= json::Document::kPadding);

namespace {

// Whether the parser's padding follows the bytes in their own buffer.
bool hasParserPadding(const QByteArray& bytes) {
  // data_ptr() only looks at the buffer: the const_cast neither detaches nor copies.
  return const_cast<QByteArray&>(bytes).data_ptr().freeSpaceAtEnd() >= qsizetype(json::Document::kPadding);
}

std::string_view textOf(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace

json::Document parseEntry(const QByteArray& bytes, const ParseReserve& reserve) {
  const bool padded = hasParserPadding(bytes);
  if (reserve) {
    // Without the padding the text is copied first.
    const std::size_t copy = padded ? 0 : std::size_t(bytes.size()) + json::Document::kPadding;
    reserve(json::Document::parserBytes(std::size_t(bytes.size())) + copy);
  }
  return padded ? json::Document::parsePadded(textOf(bytes)) : json::Document::parse(textOf(bytes));
}

std::optional<json::SplitDocument> splitEntry(const QByteArray& bytes, std::initializer_list<std::string_view> path,
                                              const ParseReserve& reserve) {
  // Below this a page reads in a few milliseconds on one core.
  constexpr qsizetype kWorthSplitting = qsizetype(1) << 20;
  if (bytes.size() < kWorthSplitting || spareCores() == 0 || !hasParserPadding(bytes)) return std::nullopt;
  return json::SplitDocument::parsePadded(textOf(bytes), path, reserve);
}

std::uint64_t recordBytesBound(const QByteArray& bytes) {
  // Measured on pages of the smallest items of every kind (an empty layer,
  // an element of one key, a map of one-letter keys): a record, with its
  // defaults and its place in a list, takes up to about 160 bytes, a member
  // of a JSON map about 30. Braces and colons inside strings count too,
  // which errs on the safe side.
  constexpr std::uint64_t kObjectBytes = 192;
  constexpr std::uint64_t kMemberBytes = 16;
  // Counted eight bytes at a time: a byte of w equal to c's is a zero byte
  // of w ^ c's, whose top bit alone the mask below leaves set; the product
  // adds up those bits, one per byte, in its top byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kLow = 0x7F7F7F7F7F7F7F7Fu;
  const auto matches = [](std::uint64_t w, char c) {
    const std::uint64_t x = w ^ (kOnes * std::uint8_t(c));
    return ((~(((x & kLow) + kLow) | x | kLow) >> 7) * kOnes) >> 56;
  };
  const std::string_view text = textOf(bytes);
  std::uint64_t objects = 0, members = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    objects += matches(w, '{');
    members += matches(w, ':');
  }
  for (; at < text.size(); ++at) {
    objects += text[at] == '{';
    members += text[at] == ':';
  }
  return objects * kObjectBytes + members * kMemberBytes;
}

QByteArray paddedEntryBytes(std::string_view text) {
  QByteArray out;
  out.reserve(qsizetype(text.size() + json::Document::kPadding));
  // A large text lands in fresh memory, whose first touch costs more than
  // the copy: the pieces are copied, and the memory touched, on every core.
  constexpr std::size_t kPiece = std::size_t(4) << 20;
  const std::size_t pieces = text.size() / kPiece;
  if (pieces < 2 || spareCores() == 0) {
    out.append(text.data(), qsizetype(text.size()));
    return out;
  }
  out.resize(qsizetype(text.size()));  // within the reserve: new bytes are left as they are
  char* const to = out.data();
  spreadWork(pieces, spareCores(), [&](std::size_t p) {
    const std::size_t from = text.size() * p / pieces;
    std::memcpy(to + from, text.data() + from, text.size() * (p + 1) / pieces - from);
  });
  return out;
}

std::string& entryTextBuffer() {
  // A buffer that grew past this is given back rather than kept for good.
  constexpr std::size_t kKept = std::size_t(64) << 20;
  thread_local std::string buffer;
  if (buffer.capacity() > kKept) std::string().swap(buffer);
  buffer.clear();
  return buffer;
}

}  // namespace quillet

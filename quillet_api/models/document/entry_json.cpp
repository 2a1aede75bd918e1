#include <quillet_api/models/document/entry_json.h>

#include <quillet_api/archive/zip_archive.h>

#include <record_kit/core/spread_work.h>
#include <record_kit/json/json_read_bound.h>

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
                                              json::SplitBudget budget) {
  // Below this a page reads in a few milliseconds on one core, in memory of
  // a few times its size; above it the split read also keeps the parser's
  // memory to the largest item, on any number of cores.
  constexpr qsizetype kWorthSplitting = qsizetype(1) << 20;
  if (bytes.size() < kWorthSplitting || !hasParserPadding(bytes)) return std::nullopt;
  return json::SplitDocument::parsePadded(textOf(bytes), path, std::move(budget));
}

std::uint64_t recordBytesBound(const QByteArray& bytes) { return json::recordBytesBound(textOf(bytes)); }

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

/*
 * Tells whether the first entry that is not a folder is encrypted, asking two places in turn. The
 * bytes must begin with a local header; then libzip looks the entry up in the central directory,
 * and if that gives no answer, the local headers are walked from offset 0. An empty optional is
 * what hands control on to the walk, while a definite false from the directory ends the search.
 */
#include <quillet_api/archive/zip_detection.h>

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace quillet {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr std::uint32_t kDataDescriptor = 0x08074B50;

std::uint32_t le16(const QByteArray& b, qsizetype at) {
  return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Through the central directory, which knows every entry's flags.
std::optional<bool> fromDirectory(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The source borrows the bytes, as the 0 tells libzip not to free them. Once the open succeeds,
  // the archive owns the source and zip_discard releases both; after a failed open the source is
  // still the caller's to free.
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    if (source) zip_source_free(source);
    return std::nullopt;
  }
  std::optional<bool> result = false;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    const std::size_t length = std::strlen(name);
    if (length && name[length - 1] == '/') continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD))
      result = st.encryption_method != ZIP_EM_NONE;
    else
      result = std::nullopt;
    break;
  }
  zip_discard(zip);
  return result;
}

// Along the local headers, for archives whose directory cannot be read.
bool fromLocalHeaders(const QByteArray& bytes) {
  qsizetype at = 0;
  // The fixed 30 bytes are known to be present before a field is read, and each round moves at
  // least that far, so the walk ends.
  while (at + kLocalHeaderSize <= bytes.size() && le32(bytes, at) == kLocalHeader) {
    const std::uint32_t flags = le16(bytes, at + 6);
    const std::uint32_t compressed = le32(bytes, at + 18);
    const qsizetype nameLength = le16(bytes, at + 26);
    const qsizetype extraLength = le16(bytes, at + 28);
    const qsizetype nameAt = at + kLocalHeaderSize;
    if (nameAt + nameLength > bytes.size()) return false;
    const bool folder = nameLength > 0 && bytes[nameAt + nameLength - 1] == '/';
    if (!folder) return flags & 1;
    at = nameAt + nameLength + extraLength + qsizetype(compressed);
    // A data descriptor (with or without its signature) may follow a folder.
    if (flags & 8) at += (at + 4 <= bytes.size() && le32(bytes, at) == kDataDescriptor) ? 16 : 12;
  }
  return false;
}

}  // namespace

bool isZipEncrypted(const QByteArray& bytes) {
  if (bytes.size() < kLocalHeaderSize || le32(bytes, 0) != kLocalHeader) return false;
  if (auto known = fromDirectory(bytes)) return *known;
  return fromLocalHeaders(bytes);
}

}  // namespace quillet

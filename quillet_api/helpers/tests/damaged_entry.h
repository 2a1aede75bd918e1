#pragma once

#include <QByteArray>

namespace quillet::test_support {

// The ZIP bytes with the stored data of the named entry flipped in its
// middle, so that reading that entry fails its checksum or its inflation
// while the directory and every other entry stay readable.
inline QByteArray damageEntry(QByteArray zip, const QByteArray& name) {
  const qsizetype at = zip.indexOf(name);  // the local header comes before the central directory
  const qsizetype header = at - 30;
  const auto extra = qsizetype(uchar(zip[header + 28]) | uchar(zip[header + 29]) << 8);
  const auto size = qsizetype(uchar(zip[header + 18]) | uchar(zip[header + 19]) << 8);
  const qsizetype data = at + name.size() + extra;
  for (qsizetype i = data + size / 4; i < data + size / 2; ++i) zip[i] = char(zip[i] ^ 0x5A);
  return zip;
}

}  // namespace quillet::test_support

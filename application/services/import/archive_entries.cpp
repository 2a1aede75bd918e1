/*
 * Picks the ".qlet" files out of an archive's listing and refuses the whole archive if one of them
 * could land outside the target folder. Both archive kinds run through one template, with isLink
 * hiding their differently named link fields.
 */
#include <application/services/import/archive_entries.h>

#include <quillet_api/archive/packed_archive.h>
#include <quillet_api/archive/zip_archive.h>

#include <QStringList>

namespace quillet {

UnsafeArchiveEntryError::UnsafeArchiveEntryError(const QString& name)
    : std::runtime_error(QStringLiteral("Unsafe archive entry: \"%1\"").arg(name).toStdString()), name_(name) {}

namespace {

bool isLink(const ZipArchive::Entry& entry) { return entry.isSymlink; }
bool isLink(const PackedArchive::Entry& entry) { return entry.isLink; }

template <class Entries>
std::vector<ArchiveDocumentEntry> documentsOf(const Entries& entries) {
  std::vector<ArchiveDocumentEntry> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.isFolder || !entry.name.toLower().endsWith(QStringLiteral(".qlet"))) continue;
    QString path = entry.name;
    // Backslashes are turned first, so "..\a.qlet" splits into ".." and is refused; "a..b.qlet"
    // passes, as whole segments are compared.
    path.replace(u'\\', u'/');
    bool unsafe = isLink(entry) || path.contains(QChar(0)) || path.startsWith(u'/') || path.contains(u':');
    for (const QString& segment : path.split(u'/'))
      if (segment == u"..") unsafe = true;
    if (unsafe) throw UnsafeArchiveEntryError(entry.name);
    // The index is the position in the full listing, which is what the archive's reader expects.
    found.push_back({i, path});
  }
  return found;
}

}  // namespace

std::vector<ArchiveDocumentEntry> documentEntries(const ZipArchive& archive) { return documentsOf(archive.entries()); }
std::vector<ArchiveDocumentEntry> documentEntries(const PackedArchive& archive) { return documentsOf(archive.entries()); }

}  // namespace quillet

#include <application/services/onenote/onenote_notebook_folder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quillet {

namespace {

// The file type of a table of contents, {43FF2FA1-EFD9-4C76-9EE2-10EA5722765F} as stored.
constexpr unsigned char kTableOfContentsType[16] = {0xA1, 0x2F, 0xFF, 0x43, 0xD9, 0xEF, 0x76, 0x4C,
                                                    0x9E, 0xE2, 0x10, 0xEA, 0x57, 0x22, 0x76, 0x5F};

struct Walk {
  std::vector<OneNoteNotebookFile>& files;
  int& sections;
  std::uint64_t bytes = 0;
  // The table opened, taken already (whatever its name ends in).
  QString table;

  void take(const QFileInfo& entry, const QString& path) {
    if (int(files.size()) >= kMaxNotebookFolderFiles)
      throw std::runtime_error("The notebook's folder holds more than " + std::to_string(kMaxNotebookFolderFiles) +
                               " OneNote files, which is refused");
    const auto size = std::uint64_t(std::max<qint64>(entry.size(), 0));
    if (size > kMaxNotebookFolderBytes - bytes)
      throw std::runtime_error("The notebook's sections hold more than 1 GiB, which is refused");
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("\"" + path.toStdString() + "\" of the notebook could not be read: " +
                               file.errorString().toStdString());
    QByteArray content = file.read(qint64(kMaxNotebookFolderBytes - bytes) + 1);
    if (std::uint64_t(content.size()) > kMaxNotebookFolderBytes - bytes)
      throw std::runtime_error("The notebook's sections hold more than 1 GiB, which is refused");
    bytes += std::uint64_t(content.size());
    files.push_back({path, std::move(content)});
  }

  void folder(const QDir& dir, const QString& prefix, int depth) {
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
      // A link may lead anywhere, also back up the tree: never followed.
      if (entry.isSymLink()) continue;
      const QString name = entry.fileName();
      const QString path = prefix.isEmpty() ? name : prefix + u'/' + name;
      if (entry.canonicalFilePath() == table) continue;
      if (entry.isDir()) {
        // A section group's folder holds sections or a table of its own;
        // other folders beside the notebook are not walked.
        const QDir sub(entry.filePath());
        if (name.compare(u"OneNote_RecycleBin", Qt::CaseInsensitive) != 0 && depth < kMaxNotebookFolderDepth &&
            !sub.entryList({QStringLiteral("*.one"), QStringLiteral("*.onetoc2")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden)
                 .isEmpty())
          folder(sub, path, depth + 1);
        continue;
      }
      if (name.endsWith(u".one", Qt::CaseInsensitive)) {
        take(entry, path);
        ++sections;
      } else if (depth > 0 && name.endsWith(u".onetoc2", Qt::CaseInsensitive)) {
        // A group's own table orders the group; the notebook's is the one opened.
        take(entry, path);
      }
    }
  }
};

}  // namespace

bool isOneNoteTableOfContents(const QByteArray& bytes) {
  return bytes.size() >= 16 && std::memcmp(bytes.constData(), kTableOfContentsType, 16) == 0;
}

OneNoteNotebookFolder readOneNoteNotebookFolder(const QString& tablePath, QByteArray tableBytes) {
  const QFileInfo table(tablePath);
  OneNoteNotebookFolder found;
  // The reader knows a table by its ending: one named otherwise (a table
  // saved as "x.one") is handed over as the table it is.
  QString name = table.fileName();
  if (!name.endsWith(u".onetoc2", Qt::CaseInsensitive)) name = table.completeBaseName() + QStringLiteral(".onetoc2");
  found.files.push_back({name, std::move(tableBytes)});
  Walk walk{found.files, found.sections, std::uint64_t(found.files.front().bytes.size()), table.canonicalFilePath()};
  walk.folder(table.absoluteDir(), QString(), 0);
  return found;
}

}  // namespace quillet

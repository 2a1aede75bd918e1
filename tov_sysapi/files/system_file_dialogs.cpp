/*
 * Asks the system services channel for file dialogs and turns the replies into values the
 * application can use. Each dialog method packs its arguments into a map, awaits the reply and
 * checks its shape; pickFile is a single-choice call of pickFiles. A picked file carries only a
 * name and a path, so its bytes are read later, on request. Saving goes further: it settles name,
 * extension and MIME type before asking, then checks the chosen path before writing to it.
 */
#include <tov_sysapi/files/system_file_dialogs.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/files/file_extension.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/private_files.h>
#include <tov_sysapi/files/mime_lookup.h>

#include <QFile>
#include <QFileInfo>

namespace quillet {

namespace {

QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// Without a limit the whole file is read. With one, the size test refuses an oversized file before
// reading, and the test after the read covers a size that changed in between.
QByteArray readPickedFile(const QString& path, std::optional<qint64> limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Cannot read the file: ") + file.errorString(), path);
  if (limit && file.size() > *limit) throw FileSystemError(QStringLiteral("File is too large"), path);
  // One byte beyond the limit is enough to detect growth without reading the rest: with a limit of
  // 100 and a file now 150 long, this yields 101 bytes and the last check throws.
  QByteArray bytes = limit ? file.read(*limit + 1) : file.readAll();
  // A failed read can look like an empty or short file, so only the error state tells them apart.
  if (file.error() != QFileDevice::NoError)
    throw FileSystemError(QStringLiteral("Cannot read the file: ") + file.errorString(), path);
  // A file that grew after its size was read.
  if (limit && bytes.size() > *limit) throw FileSystemError(QStringLiteral("File is too large"), path);
  return bytes;
}

}  // namespace

QCoro::Task<QByteArray> SelectedFile::readAsBytes() const { co_return readPickedFile(path_, std::nullopt); }

QCoro::Task<QByteArray> SelectedFile::readAsBytes(qint64 limit) const { co_return readPickedFile(path_, limit); }

SystemFileDialogs::SystemFileDialogs(PlatformMessenger* messenger)
    : messenger_(messenger ? *messenger : PlatformMessenger::instance()) {}

QCoro::Task<std::vector<SelectedFile>> SystemFileDialogs::pickFiles(QStringList extensions, bool multiple,
                                                                   std::optional<QString> dialogTitle) {
  // A channel list is a QVariantList: the plug-in takes nothing else for one.
  QVariantList normalized;
  for (const QString& extension : extensions) {
    // Duplicates are found after normalising: ".png" and "png" become one entry, while "PNG" stays
    // separate because case is kept.
    const QString clean = normalizeFileExtension(extension);
    if (!normalized.contains(clean)) normalized.push_back(clean);
  }
  const QVariantMap arguments{{QStringLiteral("extensions"), normalized},
                              {QStringLiteral("multiple"), multiple},
                              {QStringLiteral("title"), optionalText(dialogTitle)}};
  auto asking = messenger_.invoke(sysapi::kChannel, sysapi::kPickFiles, arguments);
  const QVariant reply = co_await asking;
  std::vector<SelectedFile> files;
  // A null reply means the user cancelled, which is an empty result and no error; any other
  // non-list throws.
  if (reply.isNull()) co_return files;
  if (!isChannelList(reply)) throw std::runtime_error("The file dialog answered something other than a list of files");
  for (const QVariant& item : reply.toList()) {
    const QVariantMap entry = item.toMap();
    const auto name = channelString(entry.value(QStringLiteral("name")));
    const auto path = channelString(entry.value(QStringLiteral("path")));
    // An item that is not a map gives an empty entry above, so the lookups are harmless until this
    // check. One malformed item fails the whole pick.
    if (!isChannelMap(item) || !name || !path)
      throw std::runtime_error("The file dialog answered a file without a name and a path");
    files.emplace_back(*name, *path);
  }
  co_return files;
}

QCoro::Task<std::optional<SelectedFile>> SystemFileDialogs::pickFile(QStringList extensions,
                                                                    std::optional<QString> dialogTitle) {
  auto picking = pickFiles(std::move(extensions), false, std::move(dialogTitle));
  std::vector<SelectedFile> files = co_await picking;
  if (files.empty()) co_return std::nullopt;
  co_return files.front();
}

QCoro::Task<bool> SystemFileDialogs::saveFile(SaveFileRequest request) {
  const std::optional<QString> extension = resolveFileExtension(request.fileExtension, request.fileName);
  QString fileName = request.fileName;
  if (extension) fileName = withFileExtension(fileName, *extension);
  QString mime = request.mimeType.value_or(QString());
  // Looked up from the completed name, so "report" with extension "pdf" is typed as "report.pdf".
  if (!request.mimeType) mime = mimeTypeForFileName(fileName).value_or(kOctetStream);
  const QVariantMap arguments{{QStringLiteral("name"), fileName},
                              {QStringLiteral("extension"), optionalText(extension)},
                              {QStringLiteral("mime"), mime},
                              {QStringLiteral("uti"), optionalText(request.uti)},
                              {QStringLiteral("title"), optionalText(request.dialogTitle)}};
  auto asking = messenger_.invoke(sysapi::kChannel, sysapi::kGetSavePath, arguments);
  const QVariant reply = co_await asking;
  if (reply.isNull()) co_return false;
  const auto path = channelString(reply);
  if (!path || path->isEmpty()) throw std::runtime_error("The save dialog answered something other than a path");
  // The helper returns a path unchanged only if it already has the extension: for "pdf", "a.PDF"
  // passes, while "a" would become "a.pdf" and is refused.
  if (extension && withFileExtension(*path, *extension) != *path)
    throw FileSystemError(QStringLiteral("The save dialog returned an invalid extension"), *path);
  // The user's own file in a place of their choosing: the desktop's usual
  // access, not the program's private one (a file replaced keeps its own).
  const bool existed = QFileInfo::exists(*path);
  // Existence is sampled before this call because afterwards a new file would look like a replaced
  // one and miss its permissions.
  writeFileAtomically(*path, request.bytes);
  if (!existed) QFile::setPermissions(*path, userFilePermissions());
  co_return true;
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::getDirectoryPath() {
  const QVariantMap arguments{{QStringLiteral("title"), QVariant()}};
  auto asking = messenger_.invoke(sysapi::kChannel, sysapi::kPickDirectory, arguments);
  const QVariant reply = co_await asking;
  co_return channelString(reply);
}

}  // namespace quillet

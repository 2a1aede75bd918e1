#include <application/api/open/picked_file.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace quillet {

namespace {

// Anything larger is not a file anyone imports by hand.
constexpr qint64 kMaxImportFileBytes = 256ll * 1024 * 1024;

}  // namespace

ImportedFile importedFileNamed(const QString& fileName, QByteArray bytes) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return {std::move(bytes), QString(), fileName};
  return {std::move(bytes), fileName.mid(dot + 1), fileName.left(dot)};
}

const std::vector<AssetFileType>& allImportTypes() {
  static const std::vector<AssetFileType> types = {AssetFileType::note,
                                                   AssetFileType::textNote,
                                                   AssetFileType::page,
                                                   AssetFileType::image,
                                                   AssetFileType::markdown,
                                                   AssetFileType::rawText,
                                                   AssetFileType::pdf,
                                                   AssetFileType::svg,
                                                   AssetFileType::xopp,
                                                   AssetFileType::oneNote,
                                                   AssetFileType::oneNotePackage,
                                                   AssetFileType::archive};
  return types;
}

QStringList importExtensions(const std::vector<AssetFileType>& types) {
  QStringList extensions;
  for (AssetFileType type : types)
    for (const QString& extension : AssetFileTypeHelper::getFileExtensions(type))
      if (!extensions.contains(extension)) extensions.push_back(extension);
  return extensions;
}

QString importNameFilter(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions)
    if (const QString pattern = QStringLiteral("*.") + extension; !patterns.contains(pattern))
      patterns.push_back(pattern);
  return patterns.join(u' ');
}

void pickImportFiles(QWidget* parent, const QString& title, const QStringList& nameFilters, bool multiple,
                     std::function<void(std::vector<ImportedFile>)> done, std::function<void(const QString&)> report) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setObjectName(QStringLiteral("importFileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The same dialog on every desktop, and one a test can type a path into.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilters(nameFilters);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [done = std::move(done), report = std::move(report)](const QStringList& paths) {
                     std::vector<ImportedFile> files;
                     QStringList failed;
                     for (const QString& path : paths) {
                       QFile file(path);
                       const QString name = QFileInfo(path).fileName();
                       if (file.size() > kMaxImportFileBytes) {
                         failed.push_back(QStringLiteral("%1 is too large to import").arg(name));
                         continue;
                       }
                       if (!file.open(QIODevice::ReadOnly)) {
                         failed.push_back(QStringLiteral("%1 could not be read: %2").arg(name, file.errorString()));
                         continue;
                       }
                       files.push_back(importedFileNamed(name, file.readAll()));
                     }
                     if (!failed.isEmpty() && report) report(failed.join(QLatin1Char('\n')));
                     if (!files.empty()) done(std::move(files));
                   });
  dialog->open();
}

void importFiles(QWidget* parent, const std::vector<AssetFileType>& types, bool multiple,
                 std::function<void(std::vector<ImportedFile>)> done, std::function<void(const QString&)> report) {
  pickImportFiles(parent, QString(), {importNameFilter(importExtensions(types))}, multiple, std::move(done),
                  std::move(report));
}

}  // namespace quillet

#include <application/views/editor/import_file_dialog.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace quillet {

namespace {

// Anything larger is not a picture anyone imports by hand.
constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;

}  // namespace

void pickImportFiles(QWidget* parent, const FilePickRequest& request,
                     std::function<void(std::vector<PickedFile>)> done, std::function<void(const QString&)> report) {
  auto* dialog = new QFileDialog(parent, request.title);
  dialog->setObjectName(QStringLiteral("importFileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The same dialog on every desktop, and one a test can type a path into.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilters(request.nameFilters);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [done = std::move(done), report = std::move(report)](const QStringList& paths) {
                     std::vector<PickedFile> files;
                     QStringList failed;
                     for (const QString& path : paths) {
                       QFile file(path);
                       const QString name = QFileInfo(path).fileName();
                       if (file.size() > kMaxFileBytes) {
                         failed.push_back(QStringLiteral("%1 is too large to import").arg(name));
                         continue;
                       }
                       if (!file.open(QIODevice::ReadOnly)) {
                         failed.push_back(QStringLiteral("%1 could not be read: %2").arg(name, file.errorString()));
                         continue;
                       }
                       files.push_back({name, file.readAll()});
                     }
                     if (!failed.isEmpty() && report) report(failed.join(QLatin1Char('\n')));
                     if (!files.empty()) done(std::move(files));
                   });
  dialog->open();
}

}  // namespace quillet

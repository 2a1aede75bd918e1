/*
 * Turns a file pick request into files held in memory. The name filters are reduced to bare
 * extensions for the system dialog, then the chosen files are read one after another, each failure
 * being collected so that a single report covers them all. The callback form awaits the same
 * coroutine without a parent.
 */
#include <application/views/editor/import_file_dialog.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace quillet {

namespace {

// Anything larger is not a file anyone imports by hand.
constexpr qint64 kMaxImportFileBytes = 256ll * 1024 * 1024;

}  // namespace

QStringList nameFilterExtensions(const QStringList& nameFilters) {
  // Captures up to a space, semicolon, bracket or star: "*.tar.gz" gives tar.gz, while "*.*" gives
  // nothing.
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*]+)"));
  QStringList extensions;
  for (const QString& filter : nameFilters)
    for (auto it = pattern.globalMatch(filter); it.hasNext();) extensions.push_back(it.next().captured(1));
  return extensions;
}

QCoro::Task<std::vector<PickedFile>> pickImportFilesAsync(QWidget* parent, FilePickRequest request,
                                                          std::function<void(const QString&)> report) {
  // Without a parent the dialog still shows, but its answer would reach a
  // caller that is gone.
  QPointer<QWidget> owner = parent;
  // Noted before the first suspension, since afterwards a null pointer alone could not tell a
  // destroyed parent from one never given.
  const bool owned = parent != nullptr;
  std::vector<SelectedFile> selected;
  try {
    SystemFileDialogs dialogs;
    auto picking = dialogs.pickFiles(nameFilterExtensions(request.nameFilters), request.multiple, request.title);
    selected = co_await picking;
  } catch (const std::exception& error) {
    if (report) report(QStringLiteral("The file dialog could not be shown: %1").arg(QString::fromUtf8(error.what())));
    co_return {};
  }
  if (owned && !owner) co_return {};
  std::vector<PickedFile> files;
  QStringList failed;
  for (const SelectedFile& file : selected) {
    // Caught per file, so one unreadable file does not cost the others.
    try {
      auto reading = file.readAsBytes(kMaxImportFileBytes);
      QByteArray bytes = co_await reading;
      files.push_back({file.name(), std::move(bytes), file.path()});
    } catch (const std::exception& error) {
      failed.push_back(QStringLiteral("%1 could not be read: %2").arg(file.name(), QString::fromUtf8(error.what())));
    }
  }
  if (owned && !owner) co_return {};
  if (!failed.isEmpty() && report) report(failed.join(QLatin1Char('\n')));
  co_return files;
}

QCoro::Task<> pickImportFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done,
                              std::function<void(const QString&)> report) {
  auto picking = pickImportFilesAsync(nullptr, std::move(request), std::move(report));
  std::vector<PickedFile> files = co_await picking;
  // An empty result calls nothing, whether the dialog was dismissed or no chosen file could be
  // read.
  if (!files.empty() && done) done(std::move(files));
}

}  // namespace quillet

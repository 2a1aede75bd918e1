/*
 * Shows one file dialog for a call and answers the call with what was picked. runFileDialog checks
 * the arguments, derives the kind of dialog from the method name and starts a heap object that
 * holds the pending result. The dialog opens without blocking, and its finished signal drives the
 * rest. A cancel answers null, a folder or save dialog one path, an open dialog a list of entries,
 * and a failure an error code.
 */
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace quillet {

namespace {

enum class FileDialogKind { open, folder, save };

// One dialog and the call it answers; it answers once and then goes.
class FileDialogRun : public QObject {
 public:
  FileDialogRun(FileDialogKind kind, sysapi::FileDialogOptions options, MethodResultPtr result, QWidget* owner,
                std::function<void()> finished)
      : kind_(kind),
        options_(std::move(options)),
        result_(std::move(result)),
        finished_(std::move(finished)),
        dialog_(new QFileDialog(owner)) {
    // The dialog becomes the parent of its own run, so deleting the dialog frees both and nobody
    // else has to keep the pointer.
    setParent(dialog_);
    dialog_->setObjectName(QStringLiteral("systemFileDialog"));
    dialog_->setWindowModality(Qt::WindowModal);
    if (!options_.title.isEmpty()) dialog_->setWindowTitle(options_.title);
    switch (kind_) {
      case FileDialogKind::open:
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(options_.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
      case FileDialogKind::folder:
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::Directory);
        dialog_->setOption(QFileDialog::ShowDirsOnly);
        break;
      case FileDialogKind::save:
        // The dialog asks before a chosen file is replaced.
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        break;
    }
    QStringList extensions;
    // A save dialog has one extension, the other kinds a list; an absent list counts as empty and
    // sets no filter.
    if (kind_ == FileDialogKind::save) {
      if (!options_.extension.isEmpty()) extensions.push_back(options_.extension);
    } else {
      extensions = options_.extensions.value_or(QStringList());
    }
    const QString filter = sysapi::fileDialogFilter(extensions);
    if (kind_ != FileDialogKind::folder && !filter.isEmpty()) {
      QString patterns = filter;
      // Qt matches the part in parentheses and separates its patterns by spaces: "*.png;*.jpg"
      // becomes "*.png;*.jpg (*.png *.jpg)". Both texts go into a single arg call, so a percent
      // sign in the first is not taken for a placeholder.
      patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
      dialog_->setNameFilter(QStringLiteral("%1 (%2)").arg(filter, patterns));
      // A typed name without an extension gets this one.
      if (kind_ == FileDialogKind::save) dialog_->setDefaultSuffix(options_.extension);
    }
    if (!options_.name.isEmpty()) dialog_->selectFile(options_.name);
    // Fires on accept and on cancel, and once more for each time handle() opens the dialog again.
    QObject::connect(dialog_, &QDialog::finished, this, [this](int code) { handle(code); });
  }

  void start() { dialog_->open(); }

 private:
  // Each way out answers the call exactly once, except the reopening below, which leaves the
  // result pending for the next round.
  void handle(int code) {
    if (code != QDialog::Accepted) return answer([](MethodResult& result) { result.success(QVariant()); });
    if (kind_ == FileDialogKind::open) return answerSelection();
    // value(0) gives an empty string for an empty list, so one check covers both cases.
    const QString chosen = dialog_->selectedFiles().value(0);
    if (chosen.isEmpty())
      return answer([](MethodResult& result) {
        result.error(sysapi::kNoLocalPath.code, sysapi::kNoLocalPath.message);
      });
    QString path = chosen;
    if (kind_ == FileDialogKind::save && !options_.extension.isEmpty()) {
      path = sysapi::appendExtension(chosen, options_.extension);
      // The extended name is another file: ask again on it, so that the
      // dialog's prompt asks before that one is replaced.
      if (path != chosen && QFileInfo::exists(path)) {
        // With extension "txt", choosing "/tmp/a" while "/tmp/a.txt" exists reopens the dialog in
        // "/tmp" with "a.txt" filled in. The call is answered on a later accept, once
        // appendExtension leaves the chosen name unchanged or the extended file does not exist.
        // Since finished_ has not been called, the dialog still counts as open.
        const QFileInfo extended(path);
        dialog_->setDirectory(extended.absolutePath());
        dialog_->selectFile(extended.fileName());
        dialog_->open();
        return;
      }
    }
    answer([path](MethodResult& result) { result.success(path); });
  }

  void answerSelection() {
    const QList<QUrl> urls = dialog_->selectedUrls();
    // Accepted with nothing to give is a failure, never a cancel.
    if (urls.isEmpty())
      return answer([](MethodResult& result) {
        result.error(sysapi::kSelectionUnreadable.code, sysapi::kSelectionUnreadable.message);
      });
    QVariantList files;
    for (const QUrl& url : urls) {
      // One entry without a local path fails the whole selection: of three files with one remote,
      // none is reported.
      if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return answer([](MethodResult& result) {
          result.error(sysapi::kSelectedFileInaccessible.code, sysapi::kSelectedFileInaccessible.message);
        });
      files.push_back(sysapi::selectedFileEntry(url.toLocalFile()));
    }
    answer([files](MethodResult& result) { result.success(files); });
  }

  // Both members are moved out first, so a second call would find nothing to answer. The dialog is
  // deleted later, not at once, because this runs inside its own signal and it owns this object.
  // finished comes before the answer, so that code reacting to the answer can already ask for
  // another dialog.
  void answer(const std::function<void(MethodResult&)>& give) {
    MethodResultPtr result = std::move(result_);
    std::function<void()> finished = std::move(finished_);
    dialog_->deleteLater();
    if (finished) finished();
    if (result) give(*result);
  }

  FileDialogKind kind_;
  sysapi::FileDialogOptions options_;
  MethodResultPtr result_;
  std::function<void()> finished_;
  QFileDialog* dialog_;
};

}  // namespace

void runFileDialog(const MethodCall& call, MethodResultPtr result, QWidget* owner, std::function<void()> finished) {
  const auto options = sysapi::readFileDialogOptions(call.arguments);
  if (!options) {
    // No dialog exists on this path, so finished has to be called here as well, or the caller
    // would go on believing one is open.
    result->error(sysapi::kInvalidArguments.code, sysapi::kInvalidArguments.message);
    if (finished) finished();
    return;
  }
  // A method that is neither of the two named here gets an open dialog, so the caller must filter
  // the names beforehand.
  const FileDialogKind kind = call.method == sysapi::kGetSavePath     ? FileDialogKind::save
                              : call.method == sysapi::kPickDirectory ? FileDialogKind::folder
                                                                      : FileDialogKind::open;
  auto* run = new FileDialogRun(kind, *options, std::move(result), owner, std::move(finished));
  run->start();
}

}  // namespace quillet

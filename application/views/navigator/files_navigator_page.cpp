#include <application/views/navigator/files_navigator_page.h>

#include <application/api/messages/user_messages.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/views/files/files_view.h>
#include <application/views/navigation/open_file.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

FilesNavigatorPage::FilesNavigatorPage(NavigatorSources sources, QWidget* parent)
    : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("filesNavigatorPage"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void FilesNavigatorPage::rebuild() {
  if (files_) {
    files_->hide();
    files_->deleteLater();
  }
  const AssetLocation document = sources_.documentLocation ? sources_.documentLocation() : AssetLocation::local(QString());
  FilesViewOptions options;
  options.compact = true;
  options.useDefaultRemote = !remoteChosen_;
  options.remote = remote_;
  // The open document's folder, when it is stored in the connection shown.
  QString shownRemote;
  if (remoteChosen_) {
    if (remote_) shownRemote = remote_->identifier();
  } else if (sources_.settings) {
    shownRemote = sources_.settings->state().defaultRemote();
  }
  if (!document.path().isEmpty() && !document.absolute() && document.remote() == shownRemote)
    options.initialPath = document.parent();
  options.onRemoteChanged = [this](const std::optional<ExternalStorage>& remote) {
    remote_ = remote;
    remoteChosen_ = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  };
  options.onOpenDocument = [this](const AssetLocation& location) {
    detach(open(location), QStringLiteral("opening a file from the navigator"));
  };
  files_ = new FilesView(
      FilesViewEnvironment{{.settings = sources_.settings, .fileSystem = sources_.fileSystem, .messages = sources_.messages},
                           sources_.pages},
      std::move(options), this);
  column_->addWidget(files_);
}

QCoro::Task<> FilesNavigatorPage::open(AssetLocation location) {
  QPointer<FilesNavigatorPage> self(this);
  PageNavigator* pages = sources_.pages;
  UserMessages* messages = sources_.messages;
  try {
    auto saving = sources_.bloc.save();
    co_await saving;
  } catch (const std::exception& error) {
    // The open document stays open rather than be left with its changes unsaved.
    logLine(LogLevel::Warning, QStringLiteral("The document could not be saved before opening another"),
            QString::fromUtf8(error.what()));
    if (messages) messages->show({.text = QString::fromUtf8(error.what())});
    co_return;
  }
  if (!self || !pages) co_return;
  openFile(*pages, true, location);
}

}  // namespace quillet

#include <application/views/navigator/files_navigator_page.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/messages/user_messages.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/password_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/services/quillet_file_system.h>
#include <application/views/editor/read_only_preview.h>
#include <application/views/files/files_view.h>
#include <application/views/navigation/open_file.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>

#include <QVBoxLayout>

namespace quillet {

namespace {

// A listing names its entries with a leading "/", a document opened from
// elsewhere may not.
bool sameFile(const AssetLocation& a, const AssetLocation& b) {
  const auto path = [](const AssetLocation& l) {
    QString p = l.path();
    while (p.startsWith(u'/')) p.remove(0, 1);
    return p;
  };
  return a.remote() == b.remote() && a.absolute() == b.absolute() && !a.path().isEmpty() && path(a) == path(b);
}

}  // namespace

FilesNavigatorPage::FilesNavigatorPage(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("filesNavigatorPage"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void FilesNavigatorPage::rebuild() {
  // Either may be the one whose menu asked for this: it goes once its event ends.
  for (QWidget* shown : {static_cast<QWidget*>(files_), previewPage_.data()}) {
    if (!shown) continue;
    shown->hide();
    shown->deleteLater();
  }
  files_ = nullptr;
  previewPage_ = nullptr;
  if (preview_ && sources_.previewDocument) {
    QPointer<FilesNavigatorPage> self(this);
    const Preview shown = *preview_;
    ReadOnlyPreview preview{.document = shown.document,
                            .location = shown.location,
                            .exit =
                                [self] {
                                  if (self) self->closePreview();
                                },
                            .open =
                                [self, shown] {
                                  if (self)
                                    detach(self->open(shown.location, std::any(shown.document)),
                                           QStringLiteral("opening the preview"));
                                }};
    previewPage_ = sources_.previewDocument(preview, this);
    if (previewPage_) {
      column_->addWidget(previewPage_);
      return;
    }
  }
  const AssetLocation document =
      sources_.documentLocation ? sources_.documentLocation() : AssetLocation::local(QString());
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
  if (!document.path().isEmpty() && !document.absolute() && document.remote() == shownRemote) {
    // A document in the root has "." as its folder: the listing's root is the empty path.
    options.initialPath = document.parent() == QStringLiteral(".") ? QString() : document.parent();
    options.activePath = document.path();
  }
  options.onRemoteChanged = [this](const std::optional<ExternalStorage>& remote) {
    remote_ = remote;
    remoteChosen_ = true;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
  };
  options.onOpenDocument = [this](const AssetLocation& location) {
    detach(open(location), QStringLiteral("opening a file from the navigator"));
  };
  if (sources_.previewDocument) {
    options.onPreviewDocument = [this](const AssetLocation& location) {
      detach(showPreview(location), QStringLiteral("previewing a file in the navigator"));
    };
  }
  files_ = new FilesView(
      FilesViewEnvironment{
          {.settings = sources_.settings, .fileSystem = sources_.fileSystem, .messages = sources_.messages},
          sources_.pages},
      std::move(options), this);
  column_->addWidget(files_);
}

QCoro::Task<> FilesNavigatorPage::showPreview(AssetLocation location) {
  QPointer<FilesNavigatorPage> self(this);
  if (!sources_.fileSystem) co_return;
  // The open document is on screen already: its row shows nothing more.
  if (sources_.documentLocation && sameFile(sources_.documentLocation(), location)) co_return;
  const std::optional<ExternalStorage> connection =
      sources_.settings ? sources_.settings->state().getRemote(location.remote()) : std::nullopt;
  Workers* workers = sources_.workers;
  NoteLoadResult loaded;
  bool encrypted = false;
  try {
    auto documents = sources_.fileSystem->buildDocumentSystem(connection);
    auto getting = documents->getAsset(location.path());
    const auto asset = co_await getting;
    if (!self || !asset || !asset->asFile() || !asset->asFile()->data()) co_return;
    const NoteFile file = *asset->asFile()->data();
    encrypted = file.isEncrypted();
    // The archive is opened off the UI thread.
    const auto load = [file, workers](std::optional<QString> password) -> QCoro::Task<NoteLoadResult> {
      auto open = [file, password] { return file.loadResult(password); };
      if (!workers) co_return open();
      auto loading = workers->run(std::move(open));
      co_return co_await loading;
    };
    // The connection's password first, then the document's own, asked
    // until it opens the document or the question is cancelled.
    std::optional<QString> password = encrypted ? readConnectionEncryptionPassword(connection) : std::nullopt;
    bool asked = false;
    while (true) {
      if (!encrypted || password) {
        auto loading = load(password);
        loaded = co_await loading;
        if (!self) co_return;
      }
      if (!encrypted || loaded.document || (asked && loaded.failure != NoteLoadResult::Failure::wrongPassword)) break;
      const AppLocalizations& l = AppLocalizations::of(this);
      // A password typed before that did not open it is said under the field.
      std::optional<QString> refused;
      if (asked) refused = QStringLiteral("The password is wrong");
      auto asking = showPasswordDialog(this, {.title = l.encrypted(), .label = l.password(), .error = refused});
      password = co_await asking;
      if (!self) co_return;
      asked = true;
      if (!password) break;
    }
  } catch (const std::exception& error) {
    logLine(LogLevel::Warning, QStringLiteral("A file could not be read for its preview"),
            QString::fromUtf8(error.what()));
  }
  if (!self) co_return;
  if (!loaded.document || !loaded.document->getMetadata()) {
    // Said on screen: a tap that shows nothing would look like a fault.
    const AppLocalizations& l = AppLocalizations::of(this);
    if (sources_.messages)
      sources_.messages->show({.text = encrypted && !loaded.document ? l.encrypted() : l.errorWhileImportingContent()});
    co_return;
  }
  preview_ = Preview{*loaded.document, location};
  rebuild();
}

void FilesNavigatorPage::closePreview() {
  if (!preview_) return;
  preview_.reset();
  // Queued: the preview's own menu asked, and it goes with the preview.
  QMetaObject::invokeMethod(
      this, [this] { rebuild(); }, Qt::QueuedConnection);
}

QCoro::Task<> FilesNavigatorPage::open(AssetLocation location, std::any data) {
  QPointer<FilesNavigatorPage> self(this);
  // Taken before the wait, so that a failed save can still be reported when this page is gone by
  // then.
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
  // The save has finished even if the page is gone; then nothing is opened.
  if (!self || !pages) co_return;
  openFile(*pages, true, location, std::move(data));
}

}  // namespace quillet

/*
 * Builds the immutable document states and turns them back into a file. Missing metadata and info
 * are resolved in the constructor of the loaded state; copyWith then hands on set values, so an
 * edit does not fall back to the stored ones. A page or info that could not be read is marked as
 * such, and the save path uses that mark to leave the stored entry alone. A presentation copies
 * the content of the editing state it wraps.
 */
#include <application/bloc/document_state.h>

#include <application/bloc/document_state_defaults.h>
#include <application/models/document_defaults.h>

#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <quillet_api/models/document/note_paths.h>
#include <record_kit/core/unique_id.h>

#include <QDateTime>

namespace quillet {

QString DocumentState::kindName() const {
  switch (kind()) {
    case Kind::closing: return QStringLiteral("DocumentLoadInProgress");
    case Kind::failure: return QStringLiteral("DocumentLoadFailure");
    case Kind::editing: return QStringLiteral("DocumentLoadSuccess");
    case Kind::presenting: return QStringLiteral("DocumentPresentationState");
  }
  return {};
}

QCoro::Task<std::optional<NoteData>> DocumentState::saveData(Workers* workers) const {
  (void)workers;
  co_return std::nullopt;
}

// Members are initialised in the order the class declares them, so data_ is filled when metadata_
// reads it. content.data has been moved from by then, and data_ has to stay declared before
// metadata_.
DocumentLoaded::DocumentLoaded(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem,
                               std::shared_ptr<AssetService> assetService, Content content)
    : DocumentState(windowCubit, std::move(fileSystem)),
      data_(std::move(content.data)),
      page_(std::move(content.page)),
      pageName_(std::move(content.pageName)),
      metadata_(content.metadata ? std::move(*content.metadata) : storedOrDefaultMetadata(data_)),
      assetService_(std::move(assetService)),
      pageReadError_(std::move(content.pageReadError)),
      infoStandIn_(std::move(content.infoStandIn)) {
  if (content.info) {
    info_ = std::move(*content.info);
  } else if (std::optional<DocumentInfo> stored = storedInfo(data_)) {
    info_ = std::move(*stored);
  } else {
    info_ = DocumentDefaults::createInfo();
    // Present but unreadable: the defaults only stand in for it.
    if (data_.getAsset(notePaths::info)) {
      // Both start out equal; saveData compares them, so the stored entry survives until the info
      // is changed.
      infoStandIn_ = info_;
      logLine(LogLevel::Warning, QStringLiteral("The document's info could not be read; it is kept as it is stored"),
              notePaths::info);
    }
  }
}

NoteData DocumentLoaded::dataWithPage() const {
  if (pageReadError_) return data_;
  return data_.setPage(page_, pageName_).first;
}

namespace {

QByteArray encodePage(const DocumentPage& page) { return QByteArray::fromStdString(page.toJsonText()); }

// The page is taken by value so that the coroutine owns it while it waits. Without workers nothing
// is suspended and the calling thread encodes.
QCoro::Task<QByteArray> encodePageOn(Workers* workers, DocumentPage page) {
  if (!workers) co_return encodePage(page);
  auto encoded = workers->run([page] { return encodePage(page); });
  co_return co_await encoded;
}

}  // namespace

QCoro::Task<std::optional<NoteData>> DocumentLoaded::saveData(Workers* workers) const {
  // Copies: the state may be gone by the time the worker is done.
  NoteData data = baseData();
  const QString pageName = pageName_;
  const FileMetadata metadata = metadata_;
  const DocumentInfo info = info_;
  const std::optional<DocumentInfo> infoStandIn = infoStandIn_;
  const bool pageUnreadable = pageReadError_.has_value();
  // A page that could not be read is written as it was stored: its entry stays.
  if (!pageUnreadable) {
    // page_ is the last member read: it is copied into the call before any wait, and after the
    // co_await only locals are used.
    auto encoding = encodePageOn(workers, page_);
    QByteArray bytes = co_await encoding;
    data = data.setRawPage(std::move(bytes), pageName).first;
  }
  data = data.setMetadata(metadata.withUpdatedAt(QDateTime::currentDateTimeUtc()));
  if (!(infoStandIn && info == *infoStandIn)) data = data.setInfo(info);
  co_return std::optional<NoteData>(data);
}

QCoro::Task<QByteArray> DocumentLoaded::saveBytes(Workers* workers) const {
  auto saving = saveData(workers);
  const std::optional<NoteData> data = co_await saving;
  co_return data ? data->exportAsBytes() : QByteArray();
}

namespace {

// Only the last layer is looked at: with a layer "a" and then one without an id, the result is a
// new id, not "a".
QString defaultLayer(const DocumentPage& page) {
  const auto& layers = page.layers();
  if (!layers.empty() && layers[layers.size() - 1].id()) return *layers[layers.size() - 1].id();
  // The first element drawn creates this layer.
  return createUniqueId();
}

}  // namespace

QString DocumentLoadSuccess::initialAreaName(const DocumentPage& page) {
  for (const auto& area : page.areas())
    if (area.isInitial()) return area.name();
  return QString();
}

// The base is built first, so page() can be read for the defaults although content was moved into
// it.
DocumentLoadSuccess::DocumentLoadSuccess(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem,
                                         std::shared_ptr<AssetService> assetService, Content content, View view)
    : DocumentLoaded(windowCubit, std::move(fileSystem), std::move(assetService), std::move(content)),
      currentCollection_(std::move(view.currentCollection)),
      currentAreaName_(view.currentAreaName ? std::move(*view.currentAreaName) : initialAreaName(page())),
      currentLayer_(view.currentLayer ? std::move(*view.currentLayer) : defaultLayer(page())),
      invisibleLayers_(std::move(view.invisibleLayers)) {}

DocumentLoadSuccessPtr DocumentLoadSuccess::create(WindowCubit* windowCubit,
                                                   std::shared_ptr<QuilletFileSystem> fileSystem,
                                                   std::shared_ptr<AssetService> assetService, Content content,
                                                   View view) {
  return std::make_shared<const DocumentLoadSuccess>(windowCubit, std::move(fileSystem), std::move(assetService),
                                                     std::move(content), std::move(view));
}

DocumentLoadSuccessPtr DocumentLoadSuccess::copyWith(Changes c) const {
  const bool newPage = c.page.has_value();
  Content content{
      c.data ? std::move(*c.data) : data(),
      c.page ? std::move(*c.page) : page(),
      c.pageName ? std::move(*c.pageName) : pageName(),
      c.metadata ? std::move(*c.metadata) : metadata(),
      c.info ? std::move(*c.info) : info(),
      newPage ? std::move(c.pageReadError) : pageReadError(),
      infoStandIn(),
  };
  // Area and layer are passed as set values, so a new page does not reset them to its defaults. A
  // caller that switches pages has to give both if they should follow.
  View view{
      c.currentCollection ? std::move(*c.currentCollection) : currentCollection_,
      c.currentAreaName ? std::move(*c.currentAreaName) : currentAreaName_,
      c.currentLayer ? std::move(*c.currentLayer) : currentLayer_,
      c.invisibleLayers ? std::move(*c.invisibleLayers) : invisibleLayers_,
  };
  return create(windowCubit(), fileSystem(), assetService(), std::move(content), std::move(view));
}

// The base class is initialised before the members, so the content is read through editing before
// editing_ takes the pointer over. editing must not be null.
DocumentPresentationState::DocumentPresentationState(DocumentLoadSuccessPtr editing, AnimationTrack track,
                                                     std::shared_ptr<PresentationStateHandler> handler, bool fullScreen,
                                                     std::int64_t tick)
    : DocumentLoaded(editing->windowCubit(), editing->fileSystem(), editing->assetService(),
                     Content{editing->data(), editing->page(), editing->pageName(), editing->metadata(),
                             editing->info(), editing->pageReadError(), editing->infoStandIn()}),
      editing_(std::move(editing)),
      tick_(tick),
      track_(std::move(track)),
      handler_(std::move(handler)),
      fullScreen_(fullScreen) {}

DocumentPresentationStatePtr DocumentPresentationState::copyWith(std::int64_t tick) const {
  return std::make_shared<const DocumentPresentationState>(editing_, track_, handler_, fullScreen_, tick);
}

}  // namespace quillet

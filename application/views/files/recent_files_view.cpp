/*
 * Reads the documents of the settings' history from their connections' stores, one after another,
 * and rebuilds the cards from what could be read. A reload raises the generation and starts a
 * detached load, which hands its finished list to showEntries and then signals loadedChanged. A
 * load that finds a newer generation after a read ends without touching the view, so overlapping
 * reloads leave only the latest result. The settings subscription starts a reload only when
 * something the cards depend on has changed.
 */
#include <application/views/files/recent_files_view.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/asset_card.h>
#include <application/views/navigation/open_file.h>
#include <async_state/async/detach.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_display.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kRecentStripHeight = 128;

// Other settings changes must not pass here, as each reload reads every history entry from its
// store again.
bool recentDisplayChanged(const QuilletSettings& a, const QuilletSettings& b) {
  return !(a.history() == b.history()) || a.hideExtension() != b.hideExtension() ||
         a.showThumbnails() != b.showThumbnails();
}

}  // namespace

// With extensions hidden, "/notes/plan.qlet" becomes "notes/plan.qlet"; its 15 characters less the
// 9 of "plan.qlet" leave "notes/", and the stem gives "notes/plan".
QString recentFileDisplayName(const QString& path, bool hideExtension) {
  const QString label = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
  if (!hideExtension) return label;
  const AssetLocation location = AssetLocation::local(label);
  const QString base = location.fileName();
  const QString stem = location.fileNameWithoutExtension();
  if (base == stem) return label;
  return label.left(label.size() - base.size()) + stem;
}

RecentFilesView::RecentFilesView(FileEntityContext context, PageNavigator* navigator, bool asGrid,
                                 std::function<void(const FileEntry&)> onOpen, QWidget* parent)
    : QWidget(parent), context_(context), navigator_(navigator), asGrid_(asGrid), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("recentFilesView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!asGrid_) {
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's height is added so that a shown bar does not cut into the 128 left for the
    // cards.
    scroll_->setFixedHeight(kRecentStripHeight + scroll_->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(scroll_);
  }
  // Hidden explicitly, so showing the parent does not show an empty view; showEntries decides
  // later.
  QWidget::hide();
  if (context_.settings) {
    // Kept to compare the next settings against, since the subscription hands over only the new
    // ones.
    last_ = std::make_unique<QuilletSettings>(context_.settings->state());
    subscription_ = context_.settings->subscribe([this](const QuilletSettings& next) {
      if (last_ && !recentDisplayChanged(*last_, next)) return;
      last_ = std::make_unique<QuilletSettings>(next);
      reload();
    });
  }
  reload();
}

// The callback captures this, so it must not run once the view is gone.
RecentFilesView::~RecentFilesView() { subscription_.cancel(); }

void RecentFilesView::reload() {
  loaded_ = false;
  detach(load(++generation_), QStringLiteral("recent files"));
}

QCoro::Task<> RecentFilesView::load(int generation) {
  // The view can be destroyed while a read is suspended; the guarded pointer then turns null.
  QPointer<RecentFilesView> self(this);
  if (!context_.settings || !context_.fileSystem) co_return;
  // A copy, because the loop below walks its history across suspensions in which the settings may
  // change.
  const QuilletSettings settings = context_.settings->state();
  std::vector<std::pair<QString, std::shared_ptr<QuilletFileSystem::DocumentSystem>>> stores =
      context_.fileSystem->buildAllDocumentSystems();
  std::vector<FileEntry> found;
  for (const AssetLocation& location : settings.history().vec()) {
    std::shared_ptr<QuilletFileSystem::DocumentSystem> store;
    for (const auto& entry : stores) {
      if (entry.first == location.remote()) store = entry.second;
    }
    // A removed connection's entries are left out.
    if (!store) continue;
    std::optional<FileEntry> entry;
    try {
      // Document data is asked for only when thumbnails are shown; without it the cards have
      // neither metadata name nor thumbnail.
      auto reading =
          store->getAsset(location.path(), FetchOptions{.listLevel = 0, .readData = settings.showThumbnails()});
      entry = co_await reading;
    } catch (...) {
      // An entry that cannot be read is left out like a missing one.
    }
    // self comes first, as generation_ belongs to the view. With two quick reloads, load 1 sees
    // generation_ at 2 and stops here.
    if (!self || generation != generation_) co_return;
    if (entry) found.push_back(*entry);
  }
  showEntries(found);
  loaded_ = true;
  Q_EMIT loadedChanged();
}

void RecentFilesView::showEntries(const std::vector<FileEntry>& entries) {
  // Takes the old cards with it, and the scroll area or layout lets go of the deleted widget by
  // itself.
  delete content_;
  content_ = new QWidget;
  QLayout* cardsLayout = nullptr;
  QGridLayout* grid = nullptr;
  if (asGrid_) {
    grid = new QGridLayout(content_);
    cardsLayout = grid;
  } else {
    cardsLayout = new QHBoxLayout(content_);
  }
  cardsLayout->setContentsMargins(0, 0, 0, 0);
  const QuilletSettings& settings = context_.settings->state();
  int index = 0;
  for (const FileEntry& entry : entries) {
    QString metadataName;
    std::optional<QByteArray> thumbnail;
    if (const auto* file = entry.asFile(); file && file->data()) {
      std::shared_ptr<const NoteDisplay> display =
          displayConnectionNoteFile(settings.getRemote(entry.location().remote()), *file->data());
      if (display) {
        if (std::optional<FileMetadata> metadata = display->getMetadata()) metadataName = metadata->name();
        if (settings.showThumbnails()) thumbnail = display->getThumbnail();
      }
    }
    auto* card = new AssetCard(recentFileDisplayName(entry.location().path(), settings.hideExtension()), metadataName,
                               thumbnail, content_);
    card->setObjectName(QStringLiteral("recentFileCard"));
    card->setProperty("entryPath", entry.location().path());
    card->setToolTip(entry.location().identifier());
    if (!asGrid_) {
      // Multiplied before dividing: 128 * 16 / 9 is 227 in whole numbers, while 16 / 9 first would
      // give 1.
      card->setFixedSize(kRecentStripHeight * 16 / 9, kRecentStripHeight);
    }
    const FileEntry tapped = entry;
    connect(card, &AssetCard::clicked, this, [this, tapped] {
      if (onOpen_) {
        // The local copy keeps the function alive even if the call destroys this view and onOpen_
        // with it.
        std::function<void(const FileEntry&)> open = onOpen_;
        open(tapped);
      } else if (navigator_) {
        openFile(*navigator_, false, tapped.location());
      }
    });
    if (grid) {
      // Fills row by row: the third card, index 2, goes to row 1, column 0.
      grid->addWidget(card, index / 2, index % 2);
    } else {
      cardsLayout->addWidget(card);
    }
    ++index;
  }
  // The stretch takes the spare width, so a few cards stay together at the start of the strip.
  if (!grid) static_cast<QHBoxLayout*>(cardsLayout)->addStretch(1);
  if (scroll_) {
    scroll_->setWidget(content_);
  } else {
    layout()->addWidget(content_);
  }
  // Also hides the view when the history has entries but none of them could be read.
  setVisible(!entries.empty());
}

QList<AssetCard*> RecentFilesView::cards() const {
  return content_ ? content_->findChildren<AssetCard*>(QStringLiteral("recentFileCard")) : QList<AssetCard*>{};
}

}  // namespace quillet

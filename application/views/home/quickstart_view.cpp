/*
 * Resolves the favourite templates into loaded documents and shows them as cards, each opening a
 * new document made from its template. The constructor builds the header and the card area and
 * then starts the first refresh. A refresh raises a generation counter and detaches a coroutine
 * that reads the core templates, then the favourites, and at last replaces what the card layout
 * holds. After both waits the coroutine compares its own generation with the current one, so when
 * loads overlap, the outdated ones leave the widgets alone.
 */
#include <application/views/home/quickstart_view.h>

#include <application/api/messages/user_messages.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/templates/template_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/asset_card.h>
#include <application/views/navigation/open_new_document.h>
#include <application/views/navigation/page_navigator.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <application/services/typed_file_systems.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Gives an empty string both for a document without metadata and for one whose name is empty; the
// callers treat the two alike.
QString templateNameOf(const NoteData& data) {
  const std::optional<FileMetadata> metadata = data.getMetadata();
  return metadata ? metadata->name() : QString();
}

}  // namespace

// Takes its arguments by value because the coroutine's frame has to own them across the waits;
// references to a caller's temporaries could dangle once it suspends.
QCoro::Task<std::vector<QuickstartTemplate>> fetchQuickstartTemplates(FileEntityContext context,
                                                                      std::vector<NoteData> coreTemplates) {
  std::vector<QuickstartTemplate> found;
  // Without settings the result is empty: even the fallback to the core templates at the end is
  // skipped.
  if (!context.settings) co_return found;
  // Held by value, so one state of the settings serves the whole loop even if they change while a
  // file is being read.
  const QuilletSettings settings = context.settings->state();
  const QString defaultRemote = settings.defaultRemote();
  for (const FavoriteLocation& favorite : settings.favoriteTemplates().vec()) {
    if (!favorite.remote()) {
      for (const NoteData& core : coreTemplates) {
        if (templateNameOf(core) != favorite.path()) continue;
        found.push_back({templateNameOf(core), defaultRemote, std::make_shared<const NoteData>(core)});
        // The first core template of that name wins, so a favourite adds at most one entry.
        break;
      }
      continue;
    }
    if (!context.fileSystem) continue;
    std::optional<NoteData> stored;
    try {
      std::shared_ptr<QuilletFileSystem::NoteDataSystem> store =
          context.fileSystem->buildTemplateSystem(settings.getRemote(*favorite.remote()));
      auto reading = store->getFile(favorite.path());
      stored = co_await reading;
    } catch (...) {
      // A favourite that cannot be read is skipped like a deleted one.
    }
    if (!stored) continue;
    // Named by its path when its metadata has no name.
    const QString name = templateNameOf(*stored).isEmpty() ? favorite.path() : templateNameOf(*stored);
    found.push_back({name, *favorite.remote(), std::make_shared<const NoteData>(*stored)});
  }
  // Also reached when there are favourites but none could be resolved. Three core templates give
  // the first two, a single one gives just that, and none leaves the list empty.
  if (found.empty()) {
    for (std::size_t i = 0; i < coreTemplates.size() && i < 2; ++i) {
      found.push_back({templateNameOf(coreTemplates[i]), defaultRemote, std::make_shared<const NoteData>(coreTemplates[i])});
    }
  }
  co_return found;
}

// The navigator is kept as a bare pointer and must outlive the view; with null, a click on a card
// does nothing.
QuickstartView::QuickstartView(FileEntityContext context, PageNavigator* navigator, bool compact, QWidget* parent)
    : QWidget(parent), context_(context), navigator_(navigator), compact_(compact) {
  setObjectName(QStringLiteral("quickstartView"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(l.quickstart(), this);
  QFont font = title->font();
  font = scaledFont(font, 1.2);
  title->setFont(font);
  header->addWidget(title, 1);
  auto* advanced = new QToolButton(this);
  advanced->setObjectName(QStringLiteral("quickstartAdvanced"));
  advanced->setAutoRaise(true);
  advanced->setText(QStringLiteral("…"));
  advanced->setToolTip(l.advanced());
  connect(advanced, &QToolButton::clicked, this, [this] {
    showTemplateDialog(window(), {.settings = context_.settings,
                                  .fileSystem = context_.fileSystem,
                                  .navigate = routeOpener(navigator_)});
  });
  header->addWidget(advanced);
  auto* refreshButton = new QToolButton(this);
  refreshButton->setObjectName(QStringLiteral("quickstartRefresh"));
  refreshButton->setAutoRaise(true);
  refreshButton->setText(QStringLiteral("⟳"));
  refreshButton->setToolTip(l.refresh());
  connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
  header->addWidget(refreshButton);
  column->addLayout(header);
  // Has no parent yet because its owner depends on the branch: the scroll area takes it over in
  // setWidget, otherwise it becomes a direct child of the view.
  cards_ = new QWidget;
  if (compact_) {
    // The layout has to be in place before setWidget, since a scroll area does not show a widget
    // that gets its layout afterwards.
    cardsLayout_ = new QHBoxLayout(cards_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Compact cards are 128 high, which leaves 22 pixels for the horizontal scroll bar.
    scroll->setFixedHeight(150);
    scroll->setWidget(cards_);
    column->addWidget(scroll);
  } else {
    cardsLayout_ = new QVBoxLayout(cards_);
    cards_->setParent(this);
    column->addWidget(cards_);
  }
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  // Comes last because the load fills the card layout, which must exist by then.
  refresh();
}

// Marks waiting loads as outdated before the base class destructors clear their guard pointers.
QuickstartView::~QuickstartView() { ++generation_; }

// May be called while an earlier load is still waiting; that one stops at its next check. The old
// cards stay visible until the new load is done, while isLoaded() is already false.
void QuickstartView::refresh() {
  loaded_ = false;
  detach(load(++generation_), QStringLiteral("quickstart"));
}

// Emits loaded() after a failed fetch too, with the error text in place of the cards. A load that
// was overtaken, or whose view is gone, returns without emitting.
QCoro::Task<> QuickstartView::load(int generation) {
  QPointer<QuickstartView> self(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto coreLoading = DocumentDefaults::getCoreTemplates(texts);
  std::vector<NoteData> core = co_await coreLoading;
  // The guard is tested first because generation_ is a member and may be read only while the view
  // exists.
  if (!self || generation != generation_) co_return;
  std::vector<QuickstartTemplate> templates;
  // Kept beyond the catch so that the check below can drop an outdated load's error instead of
  // showing it.
  std::optional<QString> failure;
  try {
    auto fetching = fetchQuickstartTemplates(context_, std::move(core));
    templates = co_await fetching;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!self || generation != generation_) co_return;
  if (failure) {
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    auto* label = new QLabel(*failure, cards_);
    // Keeps Qt from reading angle brackets in the error text as rich text.
    label->setTextFormat(Qt::PlainText);
    cardsLayout_->addWidget(label);
  } else {
    showTemplates(templates);
  }
  loaded_ = true;
  Q_EMIT loaded();
}

void QuickstartView::showTemplates(const std::vector<QuickstartTemplate>& templates) {
  while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
    if (item->widget()) {
      // Until the event loop deletes it, the old card is still a child of cards_; without its
      // name, cards() no longer finds it.
      item->widget()->setObjectName(QString());
      item->widget()->deleteLater();
    }
    delete item;
  }
  const bool thumbnails = context_.settings && context_.settings->state().showThumbnails();
  for (const QuickstartTemplate& entry : templates) {
    std::optional<QByteArray> thumbnail;
    if (thumbnails) thumbnail = entry.data->getThumbnail();
    auto* card = new AssetCard(entry.name, QString(), thumbnail, cards_);
    card->setObjectName(QStringLiteral("quickstartCard"));
    card->setToolTip(entry.name);
    card->setMaximumCardHeight(128);
    // Integer arithmetic: 128 * 16 is 2048, and a ninth of that is 227, so a card measures 227 by
    // 128.
    if (compact_) card->setFixedSize(128 * 16 / 9, 128);
    // The click handler shares ownership, so the document stays alive after the list of templates
    // is gone.
    const std::shared_ptr<const NoteData> data = entry.data;
    const QString remote = entry.remote;
    connect(card, &AssetCard::clicked, this, [this, data, remote] {
      if (!navigator_) return;
      QUrlQuery query;
      query.addQueryItem(QStringLiteral("remote"), remote);
      // A new document from the template, not the template itself.
      navigator_->push(QStringLiteral("/new?") + query.toString(QUrl::FullyEncoded), std::any(createDocument(*data)));
    });
    cardsLayout_->addWidget(card);
  }
  // Takes up the spare width, so that a few cards stay together at the start of the row.
  if (compact_) cardsLayout_->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Finds the cards by object name, so there is no second list to keep in step; they come in the
// order they were created, which is that of the templates.
QList<AssetCard*> QuickstartView::cards() const {
  return cards_->findChildren<AssetCard*>(QStringLiteral("quickstartCard"));
}

}  // namespace quillet

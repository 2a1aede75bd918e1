/*
 * Lays out the settings screen either as a drawer beside the chosen page or as a single column
 * whose rows open pages elsewhere. A change of query, selection, language or settings, or a window
 * width crossing the breakpoint, leads to `rebuild()`, which discards `content_` and has
 * `buildWide` or `buildNarrow` fill a new one. The search field, and in the wide layout the page
 * beside the drawer, are moved out first and put back, so they outlive the rows around them. What
 * to list, search and open comes from the subclass through virtual calls.
 */
#include <material_vireo/settings/settings_vireo_view_base.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_generated_page_base.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/list_tile.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kDrawerWidth = 300;

// Returns the scroll area and hands its inner layout back through `column`; rows belong under
// `scroll->widget()`.
QScrollArea* settingsVireoScrollingColumn(QWidget* parent, QVBoxLayout*& column) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  column = new QVBoxLayout(inner);
  column->setContentsMargins(12, 4, 12, 12);
  column->setSpacing(2);
  scroll->setWidget(inner);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after `setWidget`, which turns the inner widget's background fill on; otherwise it
  // would cover the drawer's painted surface.
  inner->setAutoFillBackground(false);
  return scroll;
}

// The drawer's surface: the low container, its end corners rounded.
class SettingsVireoDrawer final : public QWidget {
 public:
  explicit SettingsVireoDrawer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsVireoDrawer"));
    setFixedWidth(kDrawerWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VireoTheme::of(this).scheme.surfaceContainerLow);
    // The shape starts 16 pixels left of the widget, so at a width of 300 it spans -16 to 300 and
    // its left corners are clipped away, leaving the right ones rounded.
    p.drawRoundedRect(QRectF(rect()).adjusted(-16, 0, 0, 0), 16, 16);
  }
};

}  // namespace

SettingsVireoViewBase::SettingsVireoViewBase(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("settingsVireoSearch"));
  search_->setMinimumHeight(48);
  search_->setProperty("vireoSearchBar", true);
  const QColor iconColor = VireoTheme::of(parent).scheme.onSurfaceVariant;
  search_->addAction(KitIcons::icon(KitIcons::Glyph::search, iconColor), QLineEdit::LeadingPosition);
  auto* clear = search_->addAction(KitIcons::icon(KitIcons::Glyph::close, iconColor), QLineEdit::TrailingPosition);
  clear->setObjectName(QStringLiteral("settingsVireoClear"));
  clear->setToolTip(QStringLiteral("Delete"));
  clear->setVisible(false);
  connect(clear, &QAction::triggered, this, [this] { search_->clear(); });
  connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
    clear->setVisible(!text.isEmpty());
    rebuild();
  });
}

SettingsVireoViewBase::~SettingsVireoViewBase() {
  if (window_) window_->removeEventFilter(this);
}

// A query of blanks alone counts as no search, so the page list stays.
bool SettingsVireoViewBase::inSearchMode() const { return !search_->text().trimmed().isEmpty(); }

// Measures the window and not this widget, which is why the resize filter sits on the window too.
int SettingsVireoViewBase::screenWidth() const { return window()->width(); }

QList<VireoListTile*> SettingsVireoViewBase::pageRows() const {
  return content_ ? content_->findChildren<VireoListTile*>(QStringLiteral("settingsVireoPageRow"))
                  : QList<VireoListTile*>();
}

QList<VireoListTile*> SettingsVireoViewBase::hitRows() const {
  return content_ ? content_->findChildren<VireoListTile*>(QStringLiteral("settingsVireoHit")) : QList<VireoListTile*>();
}

// Only records the selection and lays out again. In the narrow layout no page opens; the selection
// takes effect once the window is wide. The id isn't checked here, since `buildWide` falls back
// when it doesn't resolve.
void SettingsVireoViewBase::select(const QString& pageId, std::optional<QString> focusedId) {
  selectedPageId_ = pageId;
  focusedSettingId_ = std::move(focusedId);
  rebuild();
}

void SettingsVireoViewBase::settingsChanged() {
  if (shownPage_) refreshPage(shownPage_);
  // Pushed pages live outside `content_`, so a rebuild doesn't reach them; entries whose page has
  // been destroyed are null and skipped.
  for (const QPointer<SettingsVireoGeneratedPageBase>& page : pushed_) {
    if (page) refreshPage(page);
  }
  // The page list and the hits follow; the shown page is kept.
  rebuild();
}

void SettingsVireoViewBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The view may have been moved to another window since it was last shown, so the filter follows
  // it.
  if (window_ != window()) {
    if (window_) window_->removeEventFilter(this);
    window_ = window();
    window_->installEventFilter(this);
  }
  // The first show builds the content. Later ones rebuild only if the layout no longer fits: with
  // a breakpoint of 800, a width of 799 is narrow and 800 is wide.
  if (!built_ || wide_ != (screenWidth() >= options_.breakpoint)) rebuild();
}

bool SettingsVireoViewBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize && built_ &&
      wide_ != (screenWidth() >= options_.breakpoint)) {
    rebuild();
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsVireoViewBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && built_) rebuild();
}

// Both kept widgets sit inside `content_`, so they must be moved out before it goes or they would
// be destroyed with it.
void SettingsVireoViewBase::clearContent() {
  // Kept across layouts: the search field and a page still shown.
  search_->setParent(this);
  search_->hide();
  if (shownPage_) {
    shownPage_->setParent(this);
    shownPage_->hide();
  }
  if (content_) {
    // Rows may be inside their own tap; they go once it has returned.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
    content_ = nullptr;
  }
}

void SettingsVireoViewBase::rebuild() {
  built_ = true;
  wide_ = screenWidth() >= options_.breakpoint;
  // Typing goes on in the field across the rebuild its own text started.
  const bool typing = search_->hasFocus();
  // Read together with the focus before `clearContent`, because hiding the field takes the focus
  // away.
  const int cursor = search_->cursorPosition();
  clearContent();
  if (wide_) {
    buildWide();
  } else {
    // A page shown beside the drawer goes with the wide layout.
    delete shownPage_;
    shownPage_ = nullptr;
    // The selection itself is left alone, so widening the window again builds the same page anew.
    shownPageId_.clear();
    highlighted_ = -1;
    buildNarrow();
  }
  root_->addWidget(content_);
  content_->show();
  search_->show();
  if (typing) {
    // This focus reason leaves the text unselected, so the next key adds to the query instead of
    // replacing it.
    search_->setFocus(Qt::OtherFocusReason);
    search_->setCursorPosition(cursor);
  }
}

QWidget* SettingsVireoViewBase::buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 12, 16, 8);
  row->setSpacing(16);
  if (options_.inDialog && options_.closeButton) row->addWidget(options_.closeButton(header));
  auto* title = new QLabel(options_.titleBuilder ? options_.titleBuilder(this) : QString(), header);
  title->setObjectName(QStringLiteral("settingsVireoTitle"));
  title->setFont(VireoTheme::of(this).font(TextStyle::headlineSmall));
  row->addWidget(title, 1);
  return header;
}

QWidget* SettingsVireoViewBase::buildHits(QWidget* parent, bool wide) {
  const std::vector<HitEntry> hits = search(search_->text());
  if (hits.empty()) {
    auto* empty = new QLabel(options_.emptyText, parent);
    empty->setObjectName(QStringLiteral("settingsVireoEmpty"));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setContentsMargins(16, 24, 16, 16);
    return empty;
  }
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = settingsVireoScrollingColumn(parent, column);
  for (const HitEntry& hit : hits) {
    auto* row = new VireoListTile(hit.title, scroll->widget());
    row->setObjectName(QStringLiteral("settingsVireoHit"));
    row->setLeadingIcon(hit.icon);
    row->setSubtitle(hit.breadcrumb);
    column->addWidget(row);
    // Copied for the lambda, as `hits` is gone by the time the row is tapped.
    const QString pageId = hit.pageId;
    const std::optional<QString> settingId = hit.settingId;
    connect(row, &VireoListTile::tapped, this, [this, wide, pageId, settingId] {
      if (wide) {
        // Set directly and not through `select`, which would rebuild while the query is still
        // there and show the hits again.
        selectedPageId_ = pageId;
        focusedSettingId_ = settingId;
        // Without the blocker, clearing the field would start a rebuild of its own before the one
        // below. It also silences the handler that hides the clear button, so that is done by
        // hand.
        const QSignalBlocker quiet(search_);
        search_->clear();
        for (QAction* action : search_->actions()) {
          if (action->objectName() == QStringLiteral("settingsVireoClear")) action->setVisible(false);
        }
        rebuild();
        return;
      }
      if (resolves(pageId)) openPage(pageId, settingId);
    });
  }
  column->addStretch(1);
  return scroll;
}

void SettingsVireoViewBase::buildNarrow() {
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options_.inDialog) column->addWidget(buildHeader(content_));
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 8, 16, 8);
  search_->setParent(content_);
  search_->setPlaceholderText(options_.searchHintBuilder ? options_.searchHintBuilder(this) : QString());
  searchRow->addWidget(search_);
  column->addLayout(searchRow);
  if (inSearchMode()) {
    column->addWidget(buildHits(content_, false), 1);
    return;
  }
  QVBoxLayout* list = nullptr;
  QScrollArea* scroll = settingsVireoScrollingColumn(content_, list);
  for (const PageEntry& page : enabledPages()) {
    auto* row = new VireoListTile(page.title, scroll->widget());
    row->setObjectName(QStringLiteral("settingsVireoPageRow"));
    row->setLeadingIcon(page.icon);
    row->setHelp(page.help);
    row->setSubtitle(page.description);
    list->addWidget(row);
    const QString id = page.id;
    connect(row, &VireoListTile::tapped, this, [this, id] { openPage(id, std::nullopt); });
  }
  list->addStretch(1);
  column->addWidget(scroll, 1);
}

void SettingsVireoViewBase::buildWide() {
  const std::vector<PageEntry> pages = enabledPages();
  // The top-level page of the selection and its destination.
  highlighted_ = 0;
  if (selectedPageId_) {
    const QString top = selectedPageId_->section(QLatin1Char('.'), 0, 0);
    highlighted_ = -1;
    for (int i = 0; i < int(pages.size()); ++i) {
      if (pages[i].id == top) highlighted_ = i;
    }
  }
  content_ = new QWidget(this);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* drawer = new SettingsVireoDrawer(content_);
  auto* column = new QVBoxLayout(drawer);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader(drawer));
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(12, 4, 12, 8);
  search_->setParent(drawer);
  search_->setPlaceholderText(options_.searchHintBuilder ? options_.searchHintBuilder(this) : QString());
  searchRow->addWidget(search_);
  column->addLayout(searchRow);
  if (inSearchMode()) {
    column->addWidget(buildHits(drawer, true), 1);
  } else {
    QVBoxLayout* list = nullptr;
    QScrollArea* scroll = settingsVireoScrollingColumn(drawer, list);
    for (int i = 0; i < int(pages.size()); ++i) {
      auto* destination = new VireoListTile(pages[i].title, scroll->widget());
      destination->setObjectName(QStringLiteral("settingsVireoPageRow"));
      destination->setLeadingIcon(pages[i].icon);
      // An empty box of fixed size stands in for the missing icon, so the leading space is still
      // taken up.
      if (pages[i].icon.isNull()) {
        auto* box = new QWidget;
        box->setFixedSize(24, 24);
        destination->setLeading(box);
      }
      destination->setSelected(i == highlighted_);
      destination->setMinimumHeight(48);
      list->addWidget(destination);
      const QString id = pages[i].id;
      connect(destination, &VireoListTile::tapped, this, [this, id] { select(id); });
    }
    list->addStretch(1);
    column->addWidget(scroll, 1);
  }
  row->addWidget(drawer);

  // The page shown: the selection, else the highlighted (or first) page.
  std::optional<PageEntry> fallback;
  if (!pages.empty()) fallback = pages[std::size_t(highlighted_ < 0 ? 0 : highlighted_)];
  QString id = selectedPageId_.value_or(fallback ? fallback->id : QString());
  // A selection that isn't in the tree gives way to the fallback: "general.gone" shows "general"
  // if that is enabled, else the first page.
  if (!resolves(id) && fallback) id = fallback->id;
  // The same page with the same focus is reused as it stands, so a new query or new settings don't
  // recreate it. Another focused setting on the same page does, since the focus is passed in when
  // the page is built.
  const bool keep = shownPage_ && shownPageId_ == id && shownFocus_ == focusedSettingId_;
  if (!keep) {
    delete shownPage_;
    shownPage_ = resolves(id) ? buildPage(id, focusedSettingId_, true, false) : nullptr;
    shownPageId_ = shownPage_ ? id : QString();
    shownFocus_ = focusedSettingId_;
  }
  if (shownPage_) {
    // From here the page belongs to `content_`, until `clearContent` takes it back. Changing the
    // parent hides a widget, hence the explicit `show()` below.
    shownPage_->setParent(content_);
    row->addWidget(shownPage_, 1);
    shownPage_->show();
  } else {
    row->addStretch(1);
  }
}

void SettingsVireoViewBase::openPage(const QString& pageId, const std::optional<QString>& focusedId) {
  // The application's own handler goes first, then the dialog's navigator, and a separate window
  // is the last resort.
  if (openPageExternally(pageId, focusedId)) return;
  SettingsVireoGeneratedPageBase* page = buildPage(pageId, focusedId, options_.inDialog, true);
  if (!page) return;
  // Recorded before it is known where the page will be shown, so later settings reach it in the
  // dialog and in its own window alike.
  pushed_.emplace_back(page);
  if (SettingsVireoDialogNavigator::maybePush(this, page)) return;
  // Outside a dialog and without the application's way: a window of its own.
  page->setParent(window(), Qt::Window);
  // Closing the window destroys the page, which turns its entry in `pushed_` null.
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->resize(window()->size());
  page->show();
}

}  // namespace quillet

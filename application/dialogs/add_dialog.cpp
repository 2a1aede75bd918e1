/*
 * Shows import tiles and tool presets in titled sections, narrowed by a search text and a pack
 * filter. openAddDialog shows the dialog at once with a loading label, while load fetches the
 * packs in the background and then sets the loaded flag. A new search text, filter, favorite or
 * column count makes rebuild replace the whole body from the current state. What a tile or corner
 * button does to the editor goes through the host.
 */
#include <application/dialogs/add_dialog.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/pack_items.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/box_tile.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kTile = 150;
constexpr int kGap = 4;

QToolButton* cornerButton(const QString& text, const QString& tip, const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

// A section without a category is the one for favorites.
QString sectionTitle(const AddSection& section, const QObject* context) {
  return section.category ? localizedName(*section.category, context) : QStringLiteral("Favorites");
}

}  // namespace

AddDialog::AddDialog(QWidget* parent, std::shared_ptr<AddDialogHost> host)
    : ResponsiveDialog(
          parent, 600,
          [parent](bool) {
            const AppLocalizations& texts = AppLocalizations::of(parent);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            auto* header = new QHBoxLayout;
            auto* close = new QToolButton(content);
            close->setObjectName(QStringLiteral("closeAddDialog"));
            close->setText(QStringLiteral("\u2715"));
            close->setToolTip(QStringLiteral("Close"));
            header->addWidget(close);
            auto* title = new QLabel(texts.addTool(), content);
            title->setObjectName(QStringLiteral("addDialogTitle"));
            header->addWidget(title);
            header->addStretch();
            auto* search = new QLineEdit(content);
            search->setObjectName(QStringLiteral("addDialogSearch"));
            search->setPlaceholderText(texts.search());
            search->setMaximumWidth(350);
            search->setMinimumHeight(36);
            header->addWidget(search);
            header->addStretch();
            layout->addLayout(header);
            auto* filters = new QWidget(content);
            filters->setObjectName(QStringLiteral("addDialogFilters"));
            // Left empty here; rebuildFilters fills this row through the widget's layout.
            new QHBoxLayout(filters);
            filters->hide();
            layout->addWidget(filters);
            auto* body = new QScrollArea(content);
            body->setObjectName(QStringLiteral("addDialogBody"));
            body->setWidgetResizable(true);
            body->setFrameShape(QFrame::NoFrame);
            layout->addWidget(body, 1);
            // As large as the window allows, up to the dialog's bounds.
            const QSize room = parent && parent->window() ? parent->window()->size() - QSize(80, 80) : QSize(900, 700);
            // A window of 1000 by 700 gives a minimum of 920 by 620, while a very small one stops
            // at 320 each way, even if that is larger than the window.
            content->setMinimumSize(std::clamp(room.width(), 320, 1260), std::clamp(room.height(), 320, 1000));
            return content;
          },
          QSize(1260, 1000)),
      host_(std::move(host)) {
  setObjectName(QStringLiteral("addDialog"));
  // Window managers and assistive tools name the window by it.
  setWindowTitle(AppLocalizations::of(parent).addTool());
  // The builder passed to the base class cannot set members that are not constructed yet, so the
  // widgets are found again by object name. A name changed in only one of the two places gives a
  // null pointer here.
  search_ = findChild<QLineEdit*>(QStringLiteral("addDialogSearch"));
  filters_ = findChild<QWidget*>(QStringLiteral("addDialogFilters"));
  body_ = findChild<QScrollArea*>(QStringLiteral("addDialogBody"));
  connect(findChild<QToolButton*>(QStringLiteral("closeAddDialog")), &QToolButton::clicked, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  rebuild();
}

QCoro::Task<> AddDialog::load() {
  // The dialog deletes itself on closing, which can happen during the wait. Until this pointer has
  // been checked, the code after the wait works on locals only and must not touch a member.
  QPointer<AddDialog> self(this);
  std::vector<AddPreset> presets;
  try {
    auto loading = host_->loadPacks();
    const std::vector<std::pair<QString, NoteData>> packs = co_await loading;
    for (std::size_t p = 0; p < packs.size(); ++p) {
      // The last field is true only for presets of the first pack in the list.
      for (const NamedItem<Tool>& named : getNamedToolPresets(packs[p].second))
        presets.push_back({PackAssetLocation({.namespace_ = packs[p].first, .key = named.name()}), named.item(), p == 0});
    }
  } catch (const std::exception& error) {
    // The preset sections stay empty; the import tiles still show, so the
    // dialog's items as a whole did load and an empty search says so plainly.
    presets.clear();
    logLine(LogLevel::Warning, QStringLiteral("The tool presets could not be loaded"), QString::fromUtf8(error.what()));
  }
  if (!self) co_return;
  // Presets and flag are set before the two rebuilds, because both read them.
  presets_ = std::move(presets);
  loaded_ = true;
  rebuildFilters();
  rebuild();
}

void AddDialog::setPackFilter(std::optional<QString> pack) {
  // Choosing the active pack again clears the filter; choosing another one switches to it.
  packFilter_ = packFilter_ == pack ? std::nullopt : std::move(pack);
  rebuildFilters();
  rebuild();
}

void AddDialog::rebuildFilters() {
  QLayout* row = filters_->layout();
  // takeAt hands the item over to the caller, so the widget and the item are both deleted here.
  // The trailing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QStringList keys;
  // Keys keep the order in which the presets first name them, so a pack without tool presets gets
  // no chip. With fewer than two there is nothing to choose between, and the row stays hidden.
  for (const AddPreset& preset : presets_)
    if (!keys.contains(preset.location.namespace_())) keys << preset.location.namespace_();
  filters_->setVisible(keys.size() >= 2);
  if (keys.size() < 2) return;
  for (const QString& key : keys) {
    auto* chip = new QPushButton(host_->packDisplayName(key), filters_);
    chip->setObjectName(QStringLiteral("packChip"));
    chip->setCheckable(true);
    chip->setChecked(packFilter_ == key);
    connect(chip, &QPushButton::clicked, this, [this, key] { setPackFilter(key); });
    row->addWidget(chip);
  }
  // The cast holds because the constructor gives this widget a QHBoxLayout; QLayout itself has no
  // addStretch.
  static_cast<QHBoxLayout*>(row)->addStretch();
}

void AddDialog::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  const int width = std::max(kTile, body_->viewport()->width() - 8);
  // n tiles need only n - 1 gaps, so one gap is added before dividing. Three tiles take 458
  // pixels: 462 / 154 gives 3, whereas 458 / 154 would give 2.
  columns_ = std::max(1, (width + kGap) / (kTile + kGap));
  if (!loaded_) {
    layout->addWidget(new QLabel(texts.loading(), content), 0, Qt::AlignCenter);
  } else {
    const std::vector<AddSection> sections =
        addDialogSections(presets_, host_->favorites(), search_->text(), packFilter_, this);
    if (sections.empty()) {
      auto* none = new QLabel(texts.noElements(), content);
      none->setObjectName(QStringLiteral("addDialogEmpty"));
      layout->addWidget(none, 0, Qt::AlignCenter);
    }
    for (const AddSection& section : sections) {
      auto* title = new QLabel(sectionTitle(section, this), content);
      title->setObjectName(QStringLiteral("addSectionTitle"));
      title->setFont(VireoTheme::of(this).font(TextStyle::titleMedium));
      layout->addWidget(title);
      auto* grid = new QGridLayout;
      grid->setSpacing(kGap);
      int at = 0;
      // Imports and presets share one counter, so presets carry on in the row where the imports
      // end. With 3 columns, the tile at 4 goes to row 1, column 1.
      for (const ImportType type : section.imports) {
        grid->addWidget(importTile(type), at / columns_, at % columns_);
        ++at;
      }
      for (const std::size_t index : section.presets) {
        grid->addWidget(presetTile(index, !section.category), at / columns_, at % columns_);
        ++at;
      }
      auto* row = new QHBoxLayout;
      row->addStretch();
      row->addLayout(grid);
      row->addStretch();
      layout->addLayout(row);
    }
  }
  layout->addStretch();
  layout->addSpacing(16);
  // The scroll area deletes its previous widget here, so no tile pointer may be kept across a
  // rebuild.
  body_->setWidget(content);
}

QWidget* AddDialog::importTile(ImportType type) {
  const QColor tint = VireoTheme::of(this).scheme.onSurface;
  auto* pin = cornerButton(QStringLiteral("+"), AppLocalizations::of(this).pin(), "pinImport");
  auto* tile = new BoxTile(localizedName(type, this), iconOf(importTypeIcon(type), tint, 36, QStringLiteral("I")),
                           kTile, QString(), nullptr, pin);
  tile->setObjectName(QStringLiteral("importTile"));
  // Pinning adds a tool for this import type and closes the dialog only if the host reports
  // success. Tapping the tile closes it first and then starts the import.
  connect(pin, &QToolButton::clicked, this, [this, type] {
    if (host_->addTool(Tool(AssetTool({.importType = type})))) accept();
  });
  connect(tile, &BoxTile::tapped, this, [this, type] {
    accept();
    host_->startImport(type);
  });
  return tile;
}

QWidget* AddDialog::presetTile(std::size_t index, bool inFavorites) {
  const AddPreset& preset = presets_[index];
  const QColor tint = VireoTheme::of(this).scheme.onSurface;
  QToolButton* favorite = nullptr;
  // Tiles in the favorites section get no star; the preset's tile in another section is where it
  // is toggled.
  if (!inFavorites) {
    const bool on = isFavorite(host_->favorites(), preset.location);
    favorite = cornerButton(on ? QStringLiteral("\u2605") : QStringLiteral("\u2606"), QString(), "favoriteTool");
    // The location is copied, as the tool is below, because the reference into the preset list
    // does not outlast a reload. The rebuild then redraws the star and updates the favorites
    // section.
    connect(favorite, &QToolButton::clicked, this, [this, location = preset.location] {
      host_->toggleFavorite(location);
      rebuild();
    });
  }
  QToolButton* play = nullptr;
  // Only action tools can be run straight from the dialog, without being added.
  if (preset.tool.isAction()) {
    play = cornerButton(QStringLiteral("\u25B6"), AppLocalizations::of(this).play(), "playTool");
    connect(play, &QToolButton::clicked, this, [this, tool = preset.tool] {
      accept();
      host_->playTool(tool);
    });
  }
  auto* tile = new BoxTile(presetTitle(preset, this),
                           iconOf(toolIcon(preset.tool), tint, 36, toolFallbackLetter(preset.tool)), kTile,
                           presetSubtitle(preset, this), favorite, play);
  tile->setObjectName(QStringLiteral("presetTile"));
  connect(tile, &BoxTile::tapped, this, [this, tool = preset.tool] {
    if (host_->addTool(tool)) accept();
  });
  return tile;
}

// Recomputes the sections with the same arguments as rebuild instead of reading the widgets, so
// the two calls must stay alike. Before loading ends the list is empty.
std::vector<std::pair<QString, QStringList>> AddDialog::shownTiles() const {
  std::vector<std::pair<QString, QStringList>> shown;
  if (!loaded_) return shown;
  for (const AddSection& section : addDialogSections(presets_, host_->favorites(), search_->text(), packFilter_, this)) {
    QStringList titles;
    for (const ImportType type : section.imports) titles << localizedName(type, this);
    for (const std::size_t index : section.presets) titles << presetTitle(presets_[index], this);
    shown.emplace_back(sectionTitle(section, this), titles);
  }
  return shown;
}

bool AddDialog::tapTile(const QString& title) {
  // The text must equal one of a tile's labels exactly, and the first such tile is tapped. It
  // returns straight after the signal, since the handler may close the dialog. Corner buttons are
  // not labels and do not match.
  for (BoxTile* tile : body_->findChildren<BoxTile*>()) {
    for (const QLabel* label : tile->findChildren<QLabel*>()) {
      if (label->text() != title) continue;
      Q_EMIT tile->tapped();
      return true;
    }
  }
  return false;
}

// The key reached the dialog and not the search field, so its text is inserted by hand, which also
// triggers the rebuild. Space and Enter trim to nothing and go on to the base class, as do Escape
// and combinations with Ctrl or Alt.
void AddDialog::keyPressEvent(QKeyEvent* event) {
  // Typing anywhere starts a search.
  if (!search_->hasFocus() && !event->text().trimmed().isEmpty() && event->key() != Qt::Key_Escape &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    search_->setFocus();
    search_->insert(event->text());
    return;
  }
  ResponsiveDialog::keyPressEvent(event);
}

void AddDialog::resizeEvent(QResizeEvent* event) {
  ResponsiveDialog::resizeEvent(event);
  const int width = std::max(kTile, body_->viewport()->width() - 8);
  // Must stay the same formula as in rebuild; if they differed, a resize could rebuild every tile
  // without need.
  if (std::max(1, (width + kGap) / (kTile + kGap)) != columns_) rebuild();
}

void openAddDialog(QWidget* parent, std::shared_ptr<AddDialogHost> host) {
  auto* dialog = new AddDialog(parent, std::move(host));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // open returns without waiting for the dialog to close, so loading starts while the loading
  // label is showing.
  dialog->open();
  detach(dialog->load(), QStringLiteral("load the add dialog"));
}

}  // namespace quillet

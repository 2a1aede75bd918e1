/*
 * Shows one recorder row per shortcut id and writes changes back to the registry. A row does not
 * update itself: its action changes the registry, the registry calls the listener, and rebuild
 * replaces all rows with new ones read from it. The grid placement is separate, so that a resize
 * moves existing rows without recreating them.
 */
#include <application/views/settings/pages/keyboard_shortcut_rows.h>

#include <application/shortcuts/shortcut_definitions.h>
#include <async_state/async/detach.h>
#include <chordkit/key_recorder/key_recorder_list_tile.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>

namespace quillet {

namespace {

// Null for an id the registry does not define: rebuild then leaves the row out, and the conflict
// text falls back to the bare id.
const ShortcutDefinition* definitionIn(const Chordkit& registry, const QString& id) {
  for (const ShortcutDefinition& definition : registry.definitions()) {
    if (definition.id == id) return &definition;
  }
  return nullptr;
}

}  // namespace

KeyboardShortcutRows::KeyboardShortcutRows(Chordkit& registry, QStringList ids, QWidget* parent)
    : QWidget(parent), registry_(registry), ids_(std::move(ids)), grid_(new QGridLayout(this)) {
  setObjectName(QStringLiteral("keyboardShortcutRows"));
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  rebuild();
  QPointer<KeyboardShortcutRows> self(this);
  subscription_ = registry_.addListener([self] {
    if (self) self->rebuild();
  });
}

// Ends the registry's calls before the members go; the QPointer in the listener covers the same
// case.
KeyboardShortcutRows::~KeyboardShortcutRows() { subscription_.cancel(); }

KeyRecorderListTile* KeyboardShortcutRows::rowFor(const QString& id) const {
  for (KeyRecorderListTile* row : rows_) {
    if (row->objectName() == id) return row;
  }
  return nullptr;
}

void KeyboardShortcutRows::rebuild() {
  // Later: the change may come from a click inside one of them.
  for (KeyRecorderListTile* row : rows_) {
    grid_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  // Emptied at once although the widgets still exist until the event loop deletes them, so rowFor
  // and place see only current rows.
  rows_.clear();
  for (const QString& id : ids_) {
    const ShortcutDefinition* definition = definitionIn(registry_, id);
    if (!definition) continue;
    const SingleActivator current = registry_.getActivator(id);
    // The callbacks capture the registry and the id by value and not this widget, since a change
    // they start can retire their own row.
    Chordkit* registry = &registry_;
    KeyRecorderListTile::Options options;
    // Reset is offered only where the binding differs from the default.
    if (!(current == definition->defaultActivator)) {
      options.onReset = [registry, id] { detach(registry->resetBinding(id), QStringLiteral("Reset a shortcut")); };
      options.resetIcon = KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(this).scheme.onSurfaceVariant);
    }
    QPointer<KeyboardShortcutRows> self(this);
    // Without conflicts the joined list is an empty string.
    options.conflictOf = [registry, id, self](const SingleActivator& activator) {
      QStringList names;
      for (const QString& other : registry->conflictsOf(id, activator)) {
        const ShortcutDefinition* shown = definitionIn(*registry, other);
        names << (shown ? getLocalizedName(*shown, self.data()) : other);
      }
      return names.join(QStringLiteral(", "));
    };
    options.onSwap = [registry, id](const SingleActivator& activator) {
      detach(registry->swapBinding(id, activator), QStringLiteral("Swap shortcuts"));
    };
    auto* row = new KeyRecorderListTile(
        current,
        [registry, id](const SingleActivator& activator) {
          detach(registry->updateBinding(id, activator), QStringLiteral("Change a shortcut"));
        },
        getLocalizedName(*definition, this), std::move(options), this);
    // rowFor finds a row by this name, so it has to stay the shortcut id.
    row->setObjectName(id);
    rows_.push_back(row);
  }
  place();
}

void KeyboardShortcutRows::place() {
  // The limit is exclusive: 600 pixels give one column, 601 give two.
  columns_ = width() > 600 ? 2 : 1;
  for (KeyRecorderListTile* row : rows_) grid_->removeWidget(row);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Fills row by row: with two columns, index 3 lands in grid row 1, column 1.
    grid_->addWidget(rows_[i], int(i) / columns_, int(i) % columns_);
  }
  // Both columns are set each time; otherwise the second would keep its share of the width after a
  // change back to one.
  for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < columns_ ? 1 : 0);
}

void KeyboardShortcutRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Places the rows again only when the limit is crossed, not on every pixel of a resize.
  if ((width() > 600 ? 2 : 1) != columns_) place();
}

}  // namespace quillet

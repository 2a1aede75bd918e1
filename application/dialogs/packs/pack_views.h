#pragma once

// The small views the pack dialogs share: the panel that says a list is
// empty, the list of a pack editor's section, and the chips with the counts
// of a pack's items.

#include <application/dialogs/packs/pack_rules.h>

#include <QIcon>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace quillet {

// Centred: the icon at 48 in the muted colour, the title, then, when given,
// the description and the action.
class PackEmptyState : public QWidget {
 public:
  PackEmptyState(const QIcon& icon, const QString& title, const QString& description = {},
                 QAbstractButton* action = nullptr, QWidget* parent = nullptr);
};

// The rows of a section in one card, or "No elements" with the section's
// icon; the action button, when given, below at the end.
class PackAssetList : public QWidget {
 public:
  PackAssetList(std::vector<QWidget*> children, const QIcon& emptyIcon, QAbstractButton* action = nullptr,
                QWidget* parent = nullptr);
};

// One chip per section with items (its icon and count, its label in the
// tooltip), or "No elements".
class PackAssetCounts : public QWidget {
 public:
  explicit PackAssetCounts(const NoteData& pack, QWidget* parent = nullptr);
};

// The icon of a glyph in the widget's text colour (or muted).
QIcon packIcon(const char* glyph, const QWidget* context, int size = 24, bool muted = false);

}  // namespace quillet

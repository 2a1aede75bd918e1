#pragma once

// One template of the template dialog: a row of the compact list or a card
// of the wide grid, each with the favourite toggle (or, while the dialog
// selects, a check box), the thumbnail and the template menu.

// moc reads no further than these declarations and cannot parse the C++20
// concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/cubits/settings/favorite_location.h>
#include <application/dialogs/templates/template_actions.h>
#endif

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;

namespace quillet {

class ContextRegion;
class EditableListTile;
class SettingsCubit;

// What every entry works on: the dialog's store, the open document's bloc
// (none outside the editor), the settings and the dialog's reload.
struct TemplateEntryContext {
  std::shared_ptr<TemplateStore> store;
  DocumentBloc* bloc = nullptr;
  SettingsCubit* settings = nullptr;
  std::function<void()> onChanged;
};

struct TemplateEntryOptions {
  TemplateFile file;
  bool isCore = false;
  bool isFavorite = false;
  FavoriteLocation favoriteLocation = FavoriteLocation({.path = QString()});
  bool isSelected = false;
  bool selectionMode = false;
  // Cards only: the template shown in the details pane.
  bool isActive = false;
  std::function<void()> onSelect;
  std::function<void()> onUnselect;
  std::function<void()> onTap;
};

// The template's thumbnail cover-fitted into 640 × 360, or a null pixmap
// when thumbnails are off or it has none.
QPixmap templateThumbnail(const NoteData& templ, bool showThumbnails);
// The thumbnail in a 16:9 box of the given width, or a file icon in its place.
QWidget* templateThumbnailBox(const NoteData& templ, bool showThumbnails, int width, QWidget* parent);

// The template menu, in its order: Default template, Override tools,
// Replace, Apply background, Apply areas, File name, Duplicate, Export,
// Delete, each where it applies. The actions belong to `owner`.
QList<QAction*> buildTemplateMenuChildren(QWidget* owner, const TemplateEntryContext& context,
                                          const TemplateFile& file, bool isCore);

// The row of the compact list: an editable title for a stored template.
class TemplateItem : public QWidget {
  Q_OBJECT
 public:
  TemplateItem(TemplateEntryContext context, TemplateEntryOptions options, QWidget* parent = nullptr);
  EditableListTile* tile() const { return tile_; }
  QAbstractButton* favoriteButton() const { return favorite_; }
  QCheckBox* checkBox() const { return check_; }
  // Stores the template under the edited title (see renameTemplate).
  void saveTitle(const QString& name);

 private:
  TemplateEntryContext context_;
  TemplateEntryOptions options_;
  EditableListTile* tile_ = nullptr;
  QAbstractButton* favorite_ = nullptr;
  QCheckBox* check_ = nullptr;
};

// The card of the wide grid.
class TemplateCard : public QWidget {
  Q_OBJECT
 public:
  TemplateCard(TemplateEntryContext context, TemplateEntryOptions options, QWidget* parent = nullptr);
  ContextRegion* region() const { return region_; }
  QMenu* menu() const;
  QAbstractButton* favoriteButton() const { return favorite_; }
  QCheckBox* checkBox() const { return check_; }
  QLabel* nameLabel() const { return name_; }
  bool isActive() const { return options_.isActive; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TemplateEntryContext context_;
  TemplateEntryOptions options_;
  ContextRegion* region_ = nullptr;
  QAbstractButton* favorite_ = nullptr;
  QCheckBox* check_ = nullptr;
  QLabel* name_ = nullptr;
};

}  // namespace quillet

#pragma once

// The sections of the pack editor: the general one with the pack's name,
// author, version and description, and one list per kind of item
// (components, style sheets, palettes, textures, fonts, tool bars, tool
// presets). A section shows the pack it is given and reports every change
// as a new pack; it keeps no pack of its own beyond the one shown.

#include <application/dialogs/packs/pack_rules.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class ColorPalettePickerDialog;
class FileMetadata;
class DocumentBloc;
class FontService;
class PlatformMessenger;
class VireoListTile;

struct PackEditorContext {
  QuilletFileSystem* fileSystem = nullptr;
  // The open document, when the editor was opened over one.
  DocumentBloc* bloc = nullptr;
  // Registers imported fonts; without it they are stored unregistered.
  FontService* fonts = nullptr;
  // The file dialogs' channel; the program's when none.
  PlatformMessenger* messenger = nullptr;
};

class PackSectionView : public QWidget {
  Q_OBJECT

 public:
  using Changed = std::function<void(NoteData)>;

  PackSectionView(NoteData pack, Changed onChanged, QWidget* parent);
  // The pack as it is now, after each change; the editor calls it.
  virtual void showPack(const NoteData& pack) = 0;
  const NoteData& pack() const { return pack_; }

 protected:
  void report(NoteData pack);
  // A failed operation, shown to the user.
  void tellFailure(const QString& reason);

  NoteData pack_;

 private:
  Changed onChanged_;
};

class GeneralPackView : public PackSectionView {
  Q_OBJECT

 public:
  GeneralPackView(NoteData pack, Changed onChanged, QWidget* parent = nullptr);
  void showPack(const NoteData& pack) override;

  QLineEdit* nameField() const { return name_; }
  QLineEdit* authorField() const { return author_; }
  QLineEdit* versionField() const { return version_; }
  QPlainTextEdit* descriptionField() const { return description_; }

 private:
  void edit(const std::function<FileMetadata(const FileMetadata&)>& change);

  QLineEdit* name_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* version_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
};

// The list of one kind of item: a row per name with a picture, the name, a
// subtitle where the kind has one and a delete button; a tap renames
// (components, textures), edits (palettes, style sheets) or does nothing.
class PackItemsView : public PackSectionView {
  Q_OBJECT

 public:
  PackItemsView(PackSection kind, NoteData pack, Changed onChanged, PackEditorContext context,
                QWidget* parent = nullptr);
  void showPack(const NoteData& pack) override;

  PackSection kind() const { return kind_; }
  // The names listed, in row order.
  const QStringList& names() const { return names_; }
  VireoListTile* row(const QString& name) const;
  QToolButton* deleteButton(const QString& name) const;
  // Import or create, where the kind has one.
  QAbstractButton* actionButton() const { return action_; }
  ColorPalettePickerDialog* openPicker() const;

  // What the controls do.
  void remove(const QString& name);
  void tap(const QString& name);
  QCoro::Task<> rename(QString name);
  QCoro::Task<> create();
  QCoro::Task<> importTexture();
  QCoro::Task<> importFonts();
  void editPalette(const QString& name);
  void editStyle(const QString& name);

 private:
  void rebuild();
  QWidget* makeRow(const QString& name);
  QStringList listNames() const;
  QStringList othersThan(const QString& name) const;
  // Applies an edit of the pack as shown now; a refusal (a name a pack
  // cannot hold) is shown instead.
  void apply(const std::function<NoteData(const NoteData&)>& edit);

  PackSection kind_;
  PackEditorContext context_;
  QStringList names_;
  std::map<QString, VireoListTile*> rows_;
  QAbstractButton* action_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QWidget* list_ = nullptr;
  QPointer<ColorPalettePickerDialog> picker_;
};

PackSectionView* createPackSectionView(PackSection section, const NoteData& pack, PackSectionView::Changed onChanged,
                                       const PackEditorContext& context, QWidget* parent);

}  // namespace quillet

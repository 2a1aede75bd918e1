#pragma once

// The pack editor: one pack in memory, edited section by section (general,
// components, styles, palettes, textures, fonts, tool bars, tools), handed
// back on "Create" or "Save" and dropped on "Cancel". It never writes to a
// store; the pack manager stores what it returns.

#include <application/dialogs/packs/pack_section_views.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QPointer>

#include <optional>

class QFont;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillet {

class PackDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  // Without a pack a new one is made.
  PackDialog(QWidget* parent, std::optional<NoteData> pack, PackEditorContext context);

  bool isCreating() const { return creating_; }
  const NoteData& pack() const { return pack_; }
  PackSection section() const { return section_; }
  PackSectionView* sectionView() const { return view_.data(); }
  // Whether the navigation is shown beside the section (else in a drawer).
  bool isWide() const { return wide_; }
  QListWidget* navigation() const { return navigation_; }
  QWidget* drawer() const { return drawer_; }
  QPushButton* confirmButton() const { return confirm_; }

  void setSection(PackSection section);
  // The one entry of every change: stamps updatedAt and shows the result.
  void change(NoteData pack);
  void openDrawer();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The dialog from its parts: title bar, section navigation, the section's
  // page, the narrow form's drawer and the buttons.
  QWidget* buildLayout();
  QHBoxLayout* buildTitleBar(QWidget* column);
  QWidget* buildSideNavigation();
  QWidget* buildSectionPage();
  QHBoxLayout* buildButtons();
  static QFont headingFont(const QWidget* widget);
  void applyWidth(int width);
  void refreshNavigation();

  PackEditorContext context_;
  bool creating_;
  NoteData pack_;
  PackSection section_ = PackSection::general;
  bool wide_ = true;
  QWidget* body_ = nullptr;
  QWidget* sideNavigation_ = nullptr;
  QListWidget* navigation_ = nullptr;
  QLabel* navigationTitle_ = nullptr;
  QLabel* navigationAuthor_ = nullptr;
  QWidget* drawer_ = nullptr;
  QToolButton* menu_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* sectionTitle_ = nullptr;
  QLabel* sectionCount_ = nullptr;
  QStackedWidget* holder_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPointer<PackSectionView> view_;
};

}  // namespace quillet

#pragma once

// The style sheet dialog: General (the sheet's name and fonts), Paragraph
// and Text (its named styles) on a working copy that goes back to the owner
// only on Save. Save checks the name as a sheet name and asks before it
// takes the name of another sheet of the pack, which it would replace.

#include <quillet_api/models/text/text_style_sheet.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QTabBar;
class QVBoxLayout;

namespace quillet {

class FontService;
class FontStyleField;
class NamedStylesView;

// The General tab: the name field (every change goes out at once) and the
// font field in its full layout.
class GeneralStyleView : public QWidget {
  Q_OBJECT
 public:
  GeneralStyleView(TextStyleSheet style, std::function<void(const TextStyleSheet&)> onChanged, QString name,
                   std::function<void(const QString&)> onNameChanged, FontService* fonts, QWidget* parent = nullptr);

  // The family chosen: the fallbacks keep their order without it.
  static TextStyleSheet withFamily(const TextStyleSheet& style, const QString& family);

  QLineEdit* nameField() const { return name_; }
  QLabel* nameError() const { return error_; }
  FontStyleField* fontField() const { return font_; }

 private:
  QLineEdit* name_ = nullptr;
  QLabel* error_ = nullptr;
  FontStyleField* font_ = nullptr;
};

struct StyleDialogOptions {
  TextStyleSheet style;
  // Receives the working copy once, on Save.
  std::function<void(const TextStyleSheet&)> onChanged;
  QString name;
  std::function<void(const QString&)> onNameChanged;
  // The names of the pack's other sheets: Save asks before taking one.
  QStringList otherNames;
  // The run's fonts; none: the system fonts only.
  FontService* fonts = nullptr;
};

class StyleDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  enum class Tab { general, paragraph, text };

  StyleDialog(QWidget* parent, StyleDialogOptions options);

  const TextStyleSheet& workingCopy() const { return style_; }
  const QString& name() const { return name_; }
  // A sheet from outside; when it differs, edits made until then are dropped.
  void setStyle(const TextStyleSheet& style);

  void showTab(Tab tab);
  Tab tab() const { return tab_; }
  QTabBar* tabBar() const { return tabs_; }
  GeneralStyleView* generalView() const;
  NamedStylesView* namedView() const;

  // Save: an empty or invalid name shows its error and the dialog stays; a
  // name of another sheet is asked about; otherwise the copy goes out and
  // the dialog closes with true.
  void save();

 protected:
  QSize sizeHint() const override { return {700, 800}; }

 private:
  void changed(const TextStyleSheet& style);

  StyleDialogOptions options_;
  TextStyleSheet style_;
  QString name_;
  Tab tab_ = Tab::general;
  QTabBar* tabs_ = nullptr;
  QVBoxLayout* page_ = nullptr;
  QWidget* shown_ = nullptr;
  bool asking_ = false;
};

// Edits the sheet stored under `name` in the dialog; `saved` gets the name
// and sheet to store in its place (the caller removes the old entry first),
// and is never called when the user cancels. `otherNames` are the pack's
// other sheets.
void openStyleDialog(QWidget* parent, const QString& name, const TextStyleSheet& sheet, const QStringList& otherNames,
                     std::function<void(const QString& name, const TextStyleSheet& sheet)> saved,
                     FontService* fonts = nullptr);

}  // namespace quillet

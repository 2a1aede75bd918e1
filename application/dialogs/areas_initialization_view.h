#pragma once

// The form that sets up a new area: its name and size and, where its owner
// offers them, whether it becomes the page's initial area and where it is
// placed. It never touches the document: it reports each valid
// configuration to its owner and, with a Create button, hands the one to
// create over.

#include <application/handlers/area_context_menu.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class AppLocalizations;
class AreaSizePicker;
class VireoLocalizations;

struct AreaConfig {
  // Trimmed, never empty.
  QString name;
  // Both above 0.
  double width = 0;
  double height = 0;
  AreaPositionMode positionMode = AreaPositionMode::currentCenter;
  bool isInitial = false;

  bool operator==(const AreaConfig&) const = default;
};

struct AreasInitializationOptions {
  // Pressing Create; without it the form has no title and no Create button.
  std::function<void(const AreaConfig&)> onCreate;
  // Every valid configuration, the first one when the form is made.
  std::function<void(const AreaConfig&)> onChanged;
  // The form centred in a scrolling page with a margin of 16.
  bool scrollable = false;
  bool showInitialOption = false;
  bool showPositionOption = false;
  QString initialName;
};

class AreasInitializationView : public QWidget {
 public:
  explicit AreasInitializationView(AreasInitializationOptions options, QWidget* parent = nullptr);

  // None for a blank name or a size that is not above 0.
  std::optional<AreaConfig> config() const;
  // Create: the configuration to the owner, or the error message when there is none.
  void create();

  QLineEdit* nameField() const { return name_; }
  AreaSizePicker* sizePicker() const { return size_; }
  QCheckBox* initialBox() const { return initial_; }
  QToolButton* originButton() const { return origin_; }
  QToolButton* centerButton() const { return center_; }
  QPushButton* createButton() const { return createButton_; }

 private:
  void addNameAndSize(QWidget* form, QVBoxLayout* column, const VireoLocalizations& kit);
  void addPositionChoice(QWidget* form, QVBoxLayout* column, const AppLocalizations& texts);
  void addCreateButton(QWidget* form, QVBoxLayout* column, const VireoLocalizations& kit);
  void placeForm(QWidget* form);
  void report() const;
  void choosePosition(AreaPositionMode mode);

  AreasInitializationOptions options_;
  double width_ = 0;
  double height_ = 0;
  bool isInitial_ = false;
  AreaPositionMode position_ = AreaPositionMode::currentCenter;
  QLineEdit* name_ = nullptr;
  AreaSizePicker* size_ = nullptr;
  QCheckBox* initial_ = nullptr;
  QToolButton* origin_ = nullptr;
  QToolButton* center_ = nullptr;
  QPushButton* createButton_ = nullptr;
};

}  // namespace quillet

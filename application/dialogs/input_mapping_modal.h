#pragma once

#include <application/cubits/settings/input_mapping.h>

#include <QWidget>

#include <functional>

class QButtonGroup;
class QLineEdit;

namespace quillet {

class BottomSheet;

// Edits one input mapping: the active tool, the hand tool or the tool at a
// position of the tool bar. There is nothing to confirm: every change of the
// category or the position is reported at once.
class InputMappingOptions : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(InputMapping)>;

  InputMappingOptions(InputMapping mapping, OnChanged onChanged, QWidget* parent = nullptr);

  InputMappingCategory category() const { return category_; }
  QLineEdit* positionField() const { return position_; }
  // Chooses a category as a tap on its row does.
  void chooseCategory(InputMappingCategory category);

 private:
  void report();
  void positionEdited(const QString& text);

  InputMappingCategory category_;
  OnChanged onChanged_;
  QButtonGroup* group_ = nullptr;
  QLineEdit* position_ = nullptr;
};

// The bottom sheet over the context's window with the options of `mapping`,
// titled `title`; the caller learns every change through `onChanged`.
BottomSheet* openInputMappingModal(QWidget* context, const QString& title, InputMapping mapping,
                                   InputMappingOptions::OnChanged onChanged);

}  // namespace quillet

#pragma once

// The label tool's option bar: mode, zoom dependence and scale for every
// label, and the pack style sheet; for rich text the paragraph scope, the style sheet's named styles,
// clearing, formulas, alignment, font, size, colour, bold, italic and
// underline; for markdown the line and inline markers. Every control hands a changed label context to the handler.

#include <application/handlers/label_handler.h>
#include <application/models/label/label_formatting.h>
#include <application/views/chrome/option_bar.h>
#include <material_vireo/dialogs/color_picker.h>

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace quillet {

class LabelToolbarView : public OptionBarWidget {
 public:
  LabelToolbarView(std::shared_ptr<const LabelToolbar> toolbar, OptionBarContext context, QWidget* parent = nullptr);
  ~LabelToolbarView() override;

  bool takeToolbar(const HandlerToolbarPtr& toolbar) override;
  QSize sizeHint() const override;

  const LabelToolbar& toolbar() const { return *toolbar_; }
  // A control by its tooltip (or, for the text fields, its placeholder), for tests.
  QWidget* control(const QString& name) const;
  // The colour dialog while open: the palette picker, or the free colour
  // dialog where the bar has no file system.
  QDialog* openPicker() const { return picker_; }
  QDialog* openChooser() const { return chooser_; }

 private:
  // The bar rebuilt whole, from the groups below.
  void rebuild();
  void addEveryLabelGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown);
  void addTextStyleGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown);
  void addCharacterGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown);
  void addEmphasisButtons(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown);
  void addMarkdownGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown);
  void send(const LabelContext& next) const;
  // Gives the keyboard back to what had it before a field or menu of the
  // bar took it: the label being edited.
  void returnKeyboard() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  QToolButton* addButton(QHBoxLayout* row, const QString& text, const QString& tooltip, bool checkable, bool checked,
                         std::function<void()> action);
  QLineEdit* addField(QHBoxLayout* row, const QString& label, const QString& text,
                      std::function<void(const QString&)> submit);
  void chooseColor();
  void chooseStyleSheet();

  std::shared_ptr<const LabelToolbar> toolbar_;
  OptionBarContext context_;
  LabelFormatting shown_;
  QScrollArea* scroll_ = nullptr;
  QWidget* row_ = nullptr;
  QPointer<QDialog> picker_;
  QPointer<QDialog> chooser_;
  // What had the keyboard before a control of the bar took it.
  QPointer<QWidget> keyboardOwner_;
};

}  // namespace quillet

#pragma once

// The editors of one named style of a style sheet: TextStyleView for a span
// style (colours, size, spacing, weight, italic and the decoration) and
// ParagraphStyleView for a paragraph style (its alignment and the span style
// of its text). Every property may be unset; a row shows "Not set" then, and
// a remove button once it is set. The editors keep no copy: each change is a
// new value for the owner, which hands it back with setValue.

#include <quillet_api/models/text/text_style.h>

#include <QCheckBox>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;
class QVBoxLayout;

namespace quillet {

// A check box with three states whose taps the owner decides: unset (mixed)
// goes to off, off to on, on back to unset.
class ThreeStateCheck : public QCheckBox {
  Q_OBJECT
 public:
  ThreeStateCheck(const QString& text, std::optional<bool> value, std::function<void(std::optional<bool>)> onChanged,
                  QWidget* parent = nullptr);
  static std::optional<bool> next(std::optional<bool> value);

 protected:
  void nextCheckState() override;

 private:
  std::optional<bool> value_;
  std::function<void(std::optional<bool>)> onChanged_;
};

class TextStyleView : public QWidget {
  Q_OBJECT

 public:
  TextStyleView(DefinedSpanProperty value, std::function<void(const DefinedSpanProperty&)> onChanged,
                QWidget* parent = nullptr);

  void setValue(const DefinedSpanProperty& value);
  const DefinedSpanProperty& value() const { return value_; }
  bool decorationsExpanded() const { return decorationsExpanded_; }
  void setDecorationsExpanded(bool expanded);

  // The row of a property by its field name ("size", "backgroundColor", ...).
  QWidget* row(const char* field) const;
  // The remove button of a row; none while the property is unset.
  QToolButton* removeButton(const char* field) const;
  QComboBox* fontWeightMenu() const;
  QComboBox* decorationStyleMenu() const;
  ThreeStateCheck* check(const char* field) const;

 private:
  void rebuild();
  void report(const DefinedSpanProperty& value);

  DefinedSpanProperty value_;
  std::function<void(const DefinedSpanProperty&)> onChanged_;
  bool decorationsExpanded_ = false;
  QVBoxLayout* layout_ = nullptr;
  QWidget* rows_ = nullptr;
};

class ParagraphStyleView : public QWidget {
  Q_OBJECT

 public:
  ParagraphStyleView(DefinedParagraphProperty value, std::function<void(const DefinedParagraphProperty&)> onChanged,
                     QWidget* parent = nullptr);

  void setValue(const DefinedParagraphProperty& value);
  const DefinedParagraphProperty& value() const { return value_; }
  // Left, centre, right and justify, in that order.
  QToolButton* alignmentButton(int index) const;
  TextStyleView* spanView() const { return span_; }

 private:
  void showAlignment();

  DefinedParagraphProperty value_;
  std::function<void(const DefinedParagraphProperty&)> onChanged_;
  QToolButton* alignments_[4] = {};
  TextStyleView* span_ = nullptr;
};

}  // namespace quillet

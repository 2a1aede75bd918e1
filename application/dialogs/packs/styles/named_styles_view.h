#pragma once

// The Text and Paragraph tabs of the style sheet dialog: the named span or
// paragraph styles of a sheet in a selector, buttons to add, rename and
// delete names, a menu of the markdown names the renderer looks up (shown
// translated) that the sheet still lacks, and the editor of the selected
// style. Every edit is a new sheet for the dialog, which hands it back.

#include <quillet_api/models/text/text_style_sheet.h>

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class ParagraphStyleView;
class TextStyleView;

enum class NamedStyleKind { span, paragraph };

class NamedStylesView : public QWidget {
  Q_OBJECT

 public:
  NamedStylesView(NamedStyleKind kind, TextStyleSheet style, std::function<void(const TextStyleSheet&)> onChanged,
                  QWidget* parent = nullptr);

  // A sheet from the dialog; a selection the new sheet lacks moves to its first name.
  void setStyle(const TextStyleSheet& style);

  // The names of the map in order, and the predefined ones it still lacks.
  QStringList names() const;
  QStringList missingPredefined() const;
  // The display name: "\/x" as "/x", a leading "$" dropped, predefined names translated.
  QString displayName(const QString& name) const;
  const std::optional<QString>& currentStyle() const { return current_; }
  void choose(const QString& name);

  // The operations of the buttons; the dialogs they ask come first.
  QCoro::Task<> add();
  void addPredefined(const QString& name);
  // Adds the selector's text as a new style and selects it: refused when the
  // text is no valid name, asked first when it names a style of the sheet.
  QCoro::Task<> create();
  QCoro::Task<> rename();
  QCoro::Task<> remove();

  QComboBox* selector() const { return selector_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* predefinedButton() const { return predefined_; }
  QToolButton* renameButton() const { return rename_; }
  QToolButton* deleteButton() const { return delete_; }
  QPushButton* createButton() const { return createButton_; }
  TextStyleView* spanEditor() const { return spanEditor_; }
  ParagraphStyleView* paragraphEditor() const { return paragraphEditor_; }

 private:
  void rebuild();
  void rebuildEditor();
  void report(TextStyleSheet style);
  // The sheet with the style of the kind's new value under name (at the end, or in place).
  TextStyleSheet withNewStyle(const QString& name) const;

  NamedStyleKind kind_;
  TextStyleSheet style_;
  std::function<void(const TextStyleSheet&)> onChanged_;
  std::optional<QString> current_;
  QComboBox* selector_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* predefined_ = nullptr;
  QToolButton* rename_ = nullptr;
  QToolButton* delete_ = nullptr;
  QWidget* divider_ = nullptr;
  QVBoxLayout* area_ = nullptr;
  QWidget* editorCard_ = nullptr;
  QPushButton* createButton_ = nullptr;
  TextStyleView* spanEditor_ = nullptr;
  ParagraphStyleView* paragraphEditor_ = nullptr;
};

class TextsStyleView : public NamedStylesView {
  Q_OBJECT
 public:
  TextsStyleView(TextStyleSheet style, std::function<void(const TextStyleSheet&)> onChanged, QWidget* parent = nullptr)
      : NamedStylesView(NamedStyleKind::span, std::move(style), std::move(onChanged), parent) {}
};

class ParagraphsStyleView : public NamedStylesView {
  Q_OBJECT
 public:
  ParagraphsStyleView(TextStyleSheet style, std::function<void(const TextStyleSheet&)> onChanged,
                      QWidget* parent = nullptr)
      : NamedStylesView(NamedStyleKind::paragraph, std::move(style), std::move(onChanged), parent) {}
};

}  // namespace quillet

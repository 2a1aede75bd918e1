#pragma once

#include <QLabel>
#include <QString>

namespace quillet {

// Texts from documents, file names and other users are shown as they are:
// Qt's tool tips and labels otherwise guess rich text from a leading "<".

// A tool tip that shows `text` literally (escaped inside a paragraph that
// keeps its white space); empty for an empty text.
QString plainToolTip(const QString& text);

// `text` for a button or menu title, where Qt takes an "&" for the mnemonic
// mark: each "&" doubled so that it shows ("Vector & PDF").
QString literalMnemonicText(QString text);

// A one-line label of plain text that cuts its text with an ellipsis to its
// width; the whole text stays in `fullText` and in its tool tip.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  QString fullText() const { return full_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString full_;
};

}  // namespace quillet

/*
 * Wraps the size and ratio inputs so that a panel hears of a finished edit instead of each
 * keystroke, and adds two small layout helpers. The size picker's reports are parked in a shared
 * record until a field is finished, while the ratio is read from its field's text at that moment.
 */
#include <application/selections/properties/size_rows.h>

#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/size/aspect_ratio_text.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace quillet {

AreaSizePicker* committedAreaSizePicker(QWidget* parent, const QString& objectName, QSizeF size, bool allowZero,
                                        std::function<void(QSizeF)> onCommitted) {
  // The last reported size that has not been sent yet, kept alive by the handlers that share it.
  struct Pending {
    std::optional<QSizeF> size;
    AreaSizePicker* picker = nullptr;
    std::function<void(QSizeF)> commit;
    // The size is cleared before the commit, so a second call, such as one from a field losing
    // focus while the panel rebuilds, finds nothing to send. Typing 1, 12, 120 and leaving the
    // field commits 120 once.
    void send() {
      if (!size) return;
      const QSizeF next = *size;
      size.reset();
      commit(next);
    }
  };
  auto pending = std::make_shared<Pending>();
  pending->commit = std::move(onCommitted);
  auto* picker = new AreaSizePicker(
      size,
      [pending](QSizeF next) {
        pending->size = next;
        // A preset or the swap button: no field is being typed into.
        const AreaSizePicker* p = pending->picker;
        if (p && !p->widthField()->hasFocus() && !p->heightField()->hasFocus()) pending->send();
      },
      allowZero, parent);
  // Only known after construction; until then the callback above just parks a size, which is why
  // it tests the pointer.
  pending->picker = picker;
  picker->setObjectName(objectName);
  for (QLineEdit* field : {picker->widthField(), picker->heightField()})
    QObject::connect(field, &QLineEdit::editingFinished, picker, [pending] { pending->send(); });
  return picker;
}

AspectRatioInput* committedAspectRatioInput(QWidget* parent, const QString& objectName, double ratio,
                                            std::function<void(double)> onCommitted) {
  auto* input = new AspectRatioInput(ratio, nullptr, parent);
  input->setObjectName(objectName);
  QLineEdit* field = input->field();
  QObject::connect(field, &QLineEdit::editingFinished, input,
                   [field, ratio, onCommitted = std::move(onCommitted)] {
                     const std::optional<double> typed = readAspectRatio(field->text());
                     // Only ratios above 0 are reported; the same ratio again is no edit.
                     if (typed && *typed != ratio) onCommitted(*typed);
                   });
  return input;
}

// The box takes over the content as its child, so deleting the box deletes both.
QWidget* paddedRow(QWidget* parent, QWidget* content, int horizontal) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(horizontal, 0, horizontal, 0);
  content->setParent(box);
  layout->addWidget(content);
  return box;
}

QWidget* gapRow(QWidget* parent, int height) {
  auto* space = new QWidget(parent);
  space->setFixedHeight(height);
  return space;
}

}  // namespace quillet

/*
 * Makes one flat button per label and turns the clicked one into an index. The content builder
 * runs while the base class is being constructed, before chosen_ exists, so it only tags each
 * button with its position; the constructor body then finds the tagged buttons and connects them.
 * A click stores the index before accepting, so chooseOne can read it when the dialog has run.
 */
#include <application/dialogs/choice_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/widgets/plain_text.h>

#include <material_vireo/widgets/kit_texts.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

ChoiceDialog::ChoiceDialog(QWidget* parent, const QString& title, const QStringList& labels)
    : ResponsiveAlertDialog(parent, 0,
                            {.title = title,
                             .actions = {dialogButton(KitTexts::cancel(), "choiceCancel")},
                             .constraints = QSize(360, 2000)},
                            [&labels](bool) {
                              auto* body = new QWidget;
                              auto* rows = new QVBoxLayout(body);
                              rows->setContentsMargins(0, 0, 0, 0);
                              for (int i = 0; i < labels.size(); ++i) {
                                // Names come from the document: an "&" is no shortcut mark.
                                auto* row = new QPushButton(literalMnemonicText(labels[i]), body);
                                row->setObjectName(QStringLiteral("choice%1").arg(i));
                                row->setFlat(true);
                                row->setProperty("choiceIndex", i);
                                rows->addWidget(row);
                              }
                              return body;
                            }) {
  setObjectName(QStringLiteral("choiceDialog"));
  connect(findChild<QPushButton*>(QStringLiteral("choiceCancel")), &QPushButton::clicked, this, &QDialog::reject);
  for (QPushButton* row : findChildren<QPushButton*>()) {
    const QVariant index = row->property("choiceIndex");
    // Cancel is a QPushButton as well but carries no choiceIndex, so it is passed over here and
    // keeps only its reject connection.
    if (!index.isValid()) continue;
    connect(row, &QPushButton::clicked, this, [this, i = index.toInt()] {
      chosen_ = i;
      accept();
    });
  }
}

QCoro::Task<std::optional<int>> chooseOne(QWidget* parent, QString title, QStringList labels) {
  auto asking = runDialogReading(new ChoiceDialog(parent, title, labels), [](ChoiceDialog& d) { return d.chosen(); });
  const std::optional<std::optional<int>> answer = co_await asking;
  // Two layers of none become one: no answer at all and an answer without a chosen row both return
  // none.
  co_return answer ? *answer : std::nullopt;
}

}  // namespace quillet

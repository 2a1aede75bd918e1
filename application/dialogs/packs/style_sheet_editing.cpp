#include <application/dialogs/packs/style_sheet_editing.h>

#include <application/dialogs/ask_name.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

#include <QPointer>
#include <QWidget>

namespace quillet {

// Only the name for now: the sheet itself goes back as it was.
void editPackStyleSheet(QWidget* parent, const QString& name, const TextStyleSheet& sheet,
                        const QStringList& otherNames,
                        std::function<void(const QString& name, const TextStyleSheet& sheet)> saved) {
  detach(
      [](QPointer<QWidget> parent, QString name, TextStyleSheet sheet, QStringList others,
         std::function<void(const QString&, const TextStyleSheet&)> saved) -> QCoro::Task<> {
        if (!parent) co_return;
        auto asking = askCheckedName(parent, defaultFileNameValidator(nameValidatorMessages(parent), others), name,
                                     AppLocalizations::of(parent.data()).save(), QStringLiteral("styleNameDialog"));
        const std::optional<QString> answer = co_await asking;
        if (answer && parent && saved) saved(*answer, sheet);
      }(parent, name, sheet, otherNames, std::move(saved)),
      QStringLiteral("editing a style sheet"));
}

}  // namespace quillet

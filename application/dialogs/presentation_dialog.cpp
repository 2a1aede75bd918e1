/*
 * Shows a fixed list of playback controls with a full-screen checkbox, and reports the checkbox
 * state when the user starts. The whole body is built in the callback passed to the base
 * constructor; the constructor body then finds the checkbox by name and connects the buttons.
 * showPresentationControlsDialog runs the dialog and reads the flag through fullScreen().
 */
#include <application/dialogs/presentation_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

// The callback captures the two parameters and not this, because it is handed over before
// fullScreen_ is initialised: a pointer stored during base construction would be reset to null by
// the member's own initialiser.
PresentationControlsDialog::PresentationControlsDialog(QWidget* parent, bool fullScreen)
    : ResponsiveAlertDialog(
          parent, 0,
          {.title = AppLocalizations::of(parent).presentationControls(),
           .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                       dialogButton(AppLocalizations::of(parent).start(), "start", true)}},
          [parent, fullScreen](bool) {
            const AppLocalizations& texts = AppLocalizations::of(parent);
            auto* body = new QWidget;
            auto* layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* rows = new QGridLayout;
            rows->setHorizontalSpacing(16);
            const struct {
              QString icon, title, description;
            } controls[] = {
                {QStringLiteral("→"), texts.nextSlide(), texts.nextSlideDescription()},
                {QStringLiteral("←"), texts.previousSlide(), texts.previousSlideDescription()},
                {QStringLiteral("❚❚"), texts.pausePresentation(), texts.pausePresentationDescription()},
                {QStringLiteral("⎋"), texts.exitPresentation(), texts.exitPresentationDescription()},
            };
            int row = 0;
            for (const auto& control : controls) {
              // Each control takes two grid rows, with the icon spanning both beside the title and
              // the description; the third control therefore sits in rows 4 and 5.
              rows->addWidget(new QLabel(control.icon, body), row, 0, 2, 1, Qt::AlignTop);
              QLabel* title = plainLabel(control.title, body);
              // Works on a copy because QWidget::font returns a const reference; family and size
              // stay as the label had them.
              QFont bold = title->font();
              bold.setBold(true);
              title->setFont(bold);
              rows->addWidget(title, row, 1);
              rows->addWidget(plainLabel(control.description, body), row + 1, 1);
              row += 2;
            }
            layout->addLayout(rows);
            layout->addSpacing(8);
            auto* toggle = new QCheckBox(VireoLocalizations::of(parent).fullScreen(), body);
            toggle->setObjectName(QStringLiteral("presentationFullScreen"));
            toggle->setChecked(fullScreen);
            layout->addWidget(toggle);
            return body;
          }) {
  setObjectName(QStringLiteral("presentationControlsDialog"));
  fullScreen_ = findChild<QCheckBox*>(QStringLiteral("presentationFullScreen"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("start")), &QPushButton::clicked, this, &QDialog::accept);
}

bool PresentationControlsDialog::fullScreen() const { return fullScreen_->isChecked(); }

// The optional separates two answers that a plain bool would merge: false is a start without full
// screen, empty is no start. Test for a value before reading the flag.
QCoro::Task<std::optional<bool>> showPresentationControlsDialog(QWidget* parent, bool fullScreen) {
  auto running = runDialogReading(new PresentationControlsDialog(parent, fullScreen),
                                  [](PresentationControlsDialog& dialog) { return dialog.fullScreen(); });
  co_return co_await running;
}

}  // namespace quillet

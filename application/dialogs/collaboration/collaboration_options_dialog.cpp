/*
 * Lets the user edit a working copy of the collaboration settings through checkboxes and delivers
 * the result to the settings cubit or to a session callback. The base class builds the checkboxes
 * first, then the constructor fills them from the working copy, and from then on a toggle replaces
 * that copy. The save buttons differ only in the flag they set before accepting. The coroutine
 * that opened the dialog reads flag and copy together and decides where they go. The header
 * buttons at the end also serve the connect dialog.
 */
#include <application/dialogs/collaboration/collaboration_options_dialog.h>

#include <application/api/open/help_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Texts come through the parent because this runs while the base class's arguments are being made,
// before the dialog itself can be used. The constructor finds the buttons by the names given here,
// so both places must change together.
QList<QWidget*> optionActions(QWidget* parent, bool offerSession) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  QList<QWidget*> actions{dialogButton(KitTexts::cancel(), "cancel")};
  if (offerSession) actions.append(dialogButton(l.saveForCurrentSession(), "saveForSession"));
  actions.append(dialogButton(l.saveAsDefault(), "saveAsDefault", true));
  return actions;
}

}  // namespace

// The builder may not touch the members while it runs: a pointer stored in area_ there would be
// set back to null by the member's own initializer, which runs after the base constructor. That is
// why the checkboxes get object names and are looked up in the constructor body.
CollaborationOptionsDialog::CollaborationOptionsDialog(QWidget* parent, CollaborationSettings settings,
                                                       bool offerSession)
    : ResponsiveAlertDialog(parent, 840,
                            {.title = AppLocalizations::of(parent).collaborationOptions(),
                             .actions = optionActions(parent, offerSession),
                             .constraints = QSize(400, 600)},
                            [this, parent](bool) {
                              const AppLocalizations& l = AppLocalizations::of(parent);
                              auto* body = new QWidget;
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              using With = CollaborationSettings (CollaborationSettings::*)(bool) const;
                              // `with` points to the settings method that returns a copy with one
                              // switch changed, so a single handler body serves all the
                              // checkboxes.
                              auto add = [&](const char* name, const QString& title, const QString& description,
                                             With with) {
                                auto* box = new QCheckBox(title, body);
                                box->setObjectName(QLatin1String(name));
                                QLabel* text = plainLabel(description, body);
                                text->setWordWrap(true);
                                layout->addWidget(box);
                                layout->addWidget(text);
                                // Capturing the dialog this early is fine because the handler runs
                                // only on a toggle, and the constructor blocks those until
                                // settings_ is filled.
                                QObject::connect(box, &QCheckBox::toggled, box, [this, with](bool on) {
                                  settings_ = (settings_.*with)(on);
                                  updateArea();
                                });
                                return box;
                              };
                              add("syncToolbar", l.syncToolbar(), l.syncToolbarDescription(),
                                  &CollaborationSettings::withSyncToolbar);
                              add("syncCurrentPage", l.syncCurrentPage(), l.syncCurrentPageDescription(),
                                  &CollaborationSettings::withSyncCurrentPage);
                              add("syncCurrentArea", l.syncCurrentArea(), l.syncCurrentAreaDescription(),
                                          &CollaborationSettings::withSyncCurrentArea);
                              add("showCursor", l.showCursor(), l.showCursorDescription(),
                                  &CollaborationSettings::withShowCursor);
                              add("showTemporary", l.showTemporary(), l.showTemporaryDescription(),
                                  &CollaborationSettings::withShowTemporary);
                              return body;
                            }),
      settings_(std::move(settings)) {
  setObjectName(QStringLiteral("collaborationOptionsDialog"));
  // The builder runs before the working copy exists: the switches take it now.
  area_ = findChild<QCheckBox*>(QStringLiteral("syncCurrentArea"));
  // Blocked signals keep setChecked() from running the toggle handlers while only some boxes are
  // filled. The handlers being silent, updateArea() must be called by hand afterwards. With page
  // sync off and area sync on, the area box ends up checked but disabled.
  for (auto* box : findChildren<QCheckBox*>()) box->blockSignals(true);
  findChild<QCheckBox*>(QStringLiteral("syncToolbar"))->setChecked(settings_.syncToolbar());
  findChild<QCheckBox*>(QStringLiteral("syncCurrentPage"))->setChecked(settings_.syncCurrentPage());
  area_->setChecked(settings_.syncCurrentArea());
  findChild<QCheckBox*>(QStringLiteral("showCursor"))->setChecked(settings_.showCursor());
  findChild<QCheckBox*>(QStringLiteral("showTemporary"))->setChecked(settings_.showTemporary());
  for (auto* box : findChildren<QCheckBox*>()) box->blockSignals(false);
  updateArea();
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  // Without an offered session this button does not exist, and persistent_ keeps its initial true.
  if (auto* session = findChild<QPushButton*>(QStringLiteral("saveForSession"))) {
    connect(session, &QPushButton::clicked, this, [this] {
      // Set before accept(), so the flag is already right when the accepted dialog is read.
      persistent_ = false;
      accept();
    });
  }
  connect(findChild<QPushButton*>(QStringLiteral("saveAsDefault")), &QPushButton::clicked, this, [this] {
    persistent_ = true;
    accept();
  });
}

// The area follows the page: without page sync its switch keeps its value
// but cannot change.
void CollaborationOptionsDialog::updateArea() {
  if (area_) area_->setEnabled(settings_.syncCurrentPage());
}

// The cubit is taken by reference and used again after the dialog has closed, so it must outlive
// this coroutine. An empty `onSession` also removes the session button, which leaves saving as
// default as the only way to accept.
QCoro::Task<> showCollaborationOptionsDialog(QWidget* parent, SettingsCubit& settings,
                                             std::optional<CollaborationSettings> initial,
                                             std::function<void(std::optional<CollaborationSettings>)> onSession) {
  auto* dialog = new CollaborationOptionsDialog(parent, initial.value_or(settings.state().collaboration()),
                                                bool(onSession));
  // make_pair copies the record that settings() returns by reference, so the result does not
  // depend on the dialog's lifetime.
  auto running = runDialogReading(dialog, [](CollaborationOptionsDialog& shown) {
    return std::make_pair(shown.persistent(), shown.settings());
  });
  const auto chosen = co_await running;
  // The cubit can close while the dialog is open; the choice is then dropped, even one meant only
  // for the session.
  if (!chosen || settings.isClosed()) co_return;
  if (chosen->first) {
    // Storing is awaited before the callback, so a session told to follow the default does not
    // hear of it before the new record is stored.
    auto storing = settings.changeCollaborationSettings(chosen->second);
    co_await storing;
    if (onSession) onSession(std::nullopt);
  } else if (onSession) {
    onSession(chosen->second);
  }
}

// `context` only supplies the theme and does not become the parent; whoever places the button
// takes it over. The icon colour is read once, at creation.
QToolButton* collaborationIconButton(QWidget* context, const char* glyph, const QString& tooltip,
                                     const char* objectName) {
  auto* button = new QToolButton;
  button->setObjectName(QLatin1String(objectName));
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  // The button has no text of its own, so the tooltip doubles as its name for screen readers.
  button->setAccessibleName(tooltip);
  button->setIconSize(QSize(24, 24));
  button->setIcon(iconOf(iconGlyph(glyph), VireoTheme::of(context).scheme.onSurfaceVariant, 24, tooltip.left(1)));
  return button;
}

QToolButton* collaborationHelpButton(QWidget* context, const char* objectName) {
  QToolButton* button =
      collaborationIconButton(context, "property.help", AppLocalizations::of(context).help(), objectName);
  // With the button as the connection's context, the handler cannot run after the button is gone.
  QObject::connect(button, &QToolButton::clicked, button,
                   [button] { openHelp(button, {QStringLiteral("collaboration")}); });
  return button;
}

}  // namespace quillet

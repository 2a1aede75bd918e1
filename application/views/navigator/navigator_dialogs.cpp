/*
 * Asks the navigator's small questions and turns the answers into a result or a document event.
 * confirm() builds a throwaway yes/no dialog and awaits its outcome, and confirmReset() only
 * supplies the texts for it. The waypoint dialog keeps what the user enters in its widgets until
 * submit() reads them, checks the name, and sends one WaypointChanged to the document bloc.
 * Whether replacing_ is set decides its shape: when it is, name_ and error_ stay null and no name
 * is checked.
 */
#include <application/views/navigator/navigator_dialogs.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/navigator_sources.h>
#include <application/views/navigator/waypoint_list.h>
#include <application/widgets/dialog_answer.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/waypoint_events.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The texts come in by reference, so they must be read before the first co_await: temporaries
// passed by a caller such as confirmReset() may be gone once the coroutine has suspended. All
// widgets are therefore built up front.
QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirmText,
                          const char* objectName) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QString::fromLatin1(objectName));
  dialog->setWindowTitle(title);
  auto* column = new QVBoxLayout(dialog);
  auto* heading = plainLabel(title, dialog);
  QFont font = heading->font();
  font = scaledFont(font, 1.3);
  heading->setFont(font);
  column->addWidget(heading);
  column->addWidget(plainLabel(text, dialog));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = dialogButton(KitTexts::cancel(), "cancel");
  auto* yes = dialogButton(confirmText, "confirm", true);
  row->addWidget(cancel);
  row->addWidget(yes);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  // Only Accepted counts as yes. Cancel ends the dialog through reject(), whose code is Rejected,
  // and so answers false.
  auto answer = dialogAnswer<bool>(
      dialog, [](int code) { return code == QDialog::Accepted; }, false);
  co_return co_await answer;
}

}  // namespace

// Not a coroutine itself: it hands on confirm()'s task, and the caller awaits that. The reset text
// serves as both the title and the confirming button.
QCoro::Task<bool> confirmReset(QWidget* parent) {
  const VireoLocalizations& v = VireoLocalizations::of(parent);
  return confirm(parent, v.reset(), AppLocalizations::of(parent).reallyReset(), v.reset(), "resetDialog");
}

WaypointCreateDialog::WaypointCreateDialog(NavigatorSources& sources, std::optional<Waypoint> replacing,
                                           QWidget* parent)
    : QDialog(parent), sources_(sources), replacing_(std::move(replacing)) {
  setObjectName(QStringLiteral("waypointCreateDialog"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  const VireoLocalizations& v = VireoLocalizations::of(parent);
  setWindowTitle(replacing_ ? l.replace() : v.create());
  auto* column = new QVBoxLayout(this);
  // Takes its text from the window title, so the title has to be set before this line.
  column->addWidget(plainLabel(windowTitle(), this));
  // A replaced waypoint keeps its name, so the name field and its error label exist only when
  // creating. Code that touches name_ or error_ must first know that replacing_ is empty.
  if (!replacing_) {
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("waypointName"));
    name_->setPlaceholderText(v.name());
    column->addWidget(name_);
    error_ = plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("waypointNameError"));
    error_->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    error_->hide();
    column->addWidget(error_);
    column->addSpacing(10);
    connect(name_, &QLineEdit::returnPressed, this, &WaypointCreateDialog::submit);
  }
  scale_ = new QCheckBox(l.scale(), this);
  scale_->setObjectName(QStringLiteral("waypointScale"));
  // Starts ticked only if the replaced waypoint stores a scale; a new waypoint starts unticked.
  scale_->setChecked(replacing_ && replacing_->scale().has_value());
  column->addWidget(scale_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = dialogButton(KitTexts::cancel(), "cancel");
  create_ = dialogButton(v.create(), "create", true);
  row->addWidget(cancel);
  row->addWidget(create_);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, &WaypointCreateDialog::submit);
  if (name_) name_->setFocus();
}

// Reads the document and camera now rather than when the dialog opened, since either may have
// changed meanwhile. If the document is not being edited, nothing is sent and the dialog stays
// open.
void WaypointCreateDialog::submit() {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  std::optional<QString> name;
  if (replacing_) {
    // May be without a value, as for the origin; that passes through unchanged.
    name = replacing_->name();
  } else {
    name = name_->text();
    const auto problem = waypointNameProblem(editing->page(), *name);
    if (problem != WaypointNameProblem::none) {
      // Any problem other than an empty name is reported as a name already taken. Returning before
      // accept() keeps the dialog and the typed text.
      error_->setText(problem == WaypointNameProblem::empty ? VireoLocalizations::of(this).shouldNotEmpty()
                                                            : AppLocalizations::of(this).nameTaken());
      error_->show();
      return;
    }
  }
  const CameraTransform& camera = sources_.transform.state();
  // With the box ticked and a camera size of 2, the waypoint stores a scale of 2; unticked, it
  // stores none, even if the replaced waypoint had one.
  const Waypoint waypoint({.name = name,
                           .position = camera.position,
                           .scale = scale_->isChecked() ? std::optional<double>(camera.size) : std::nullopt});
  // The event and the waypoint carry the same name, so replacing does not rename.
  sources_.bloc.add(WaypointChanged({.name = name, .waypoint = waypoint, .pageName = editing->pageName()}));
  accept();
}

}  // namespace quillet

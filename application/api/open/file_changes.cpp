/*
 * Decides whether a loaded document may open, and asks the user when its file version is outside
 * the supported range. checkFileChanges picks the version and tests it with
 * isFileVersionSupported; if that fails it awaits confirmFileChanges, which shows a
 * BreakingChangesDialog and turns its result into yes or no. An empty result therefore means
 * either missing metadata or a refusal.
 */
#include <application/api/open/file_changes.h>

#include <application/api/open/help_links.h>
#include <application/i18n/app_localizations.h>
#include <application/widgets/dialog_answer.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/models/document/file_metadata.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

bool isFileVersionSupported(int fileVersion) {
  // Both ends of the range are included: -1 and 7 pass, while 0, 6 and the current version plus
  // one lead to the question.
  return fileVersion < 0 || (fileVersion >= 7 && fileVersion <= FileMetadata::kCurrentFileVersion);
}

BreakingChangesDialog::BreakingChangesDialog(int fileVersion, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("breakingChangesDialog"));
  // Without a parent the dialog itself serves as the object to find the translations from.
  const AppLocalizations& l = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(l.breakingChangesTitle());

  auto* content = new QWidget;
  content->setFixedWidth(400);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* title = new QLabel(l.breakingChangesTitle(), content);
  QFont font = title->font();
  font = scaledFont(font, 1.4);
  title->setFont(font);
  column->addWidget(title);
  auto* message = new QLabel(l.breakingChangesMessage(fileVersion, int(FileMetadata::kCurrentFileVersion)), content);
  message->setObjectName(QStringLiteral("breakingChangesMessage"));
  message->setWordWrap(true);
  column->addWidget(message);
  documentation_ = new QPushButton(l.documentation(), content);
  documentation_->setObjectName(QStringLiteral("documentationButton"));
  documentation_->setIcon(KitIcons::icon(KitIcons::Glyph::book, palette().color(QPalette::ButtonText), 18));
  // Push buttons in a dialog are auto-default unless told otherwise. Turning it off keeps Enter on
  // the OK button, even while this one has the focus.
  documentation_->setAutoDefault(false);
  // Reading the notes leaves the question open.
  connect(documentation_, &QPushButton::clicked, this, [this] { openHelp(this, {QStringLiteral("migrating")}); });
  column->addWidget(documentation_, 0, Qt::AlignLeft);

  // The content scrolls on screens too small for it.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(content);
  scroll->setMinimumWidth(400 + 2);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(KitTexts::cancel(), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  ok_ = buttons->addButton(KitTexts::ok(), QDialogButtonBox::AcceptRole);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(buttons);
}

QCoro::Task<bool> confirmFileChanges(QWidget* context, int fileVersion) {
  auto* dialog = new BreakingChangesDialog(fileVersion, context);
  // The final false is the answer when the dialog goes away without giving a result code.
  auto asking = dialogAnswer<bool>(
      dialog, [](int code) { return code == QDialog::Accepted; }, false);
  co_return co_await asking;
}

QCoro::Task<std::optional<NoteData>> checkFileChanges(QWidget* context, NoteData document,
                                                      std::optional<int> storedVersion) {
  const std::optional<FileMetadata> metadata = document.getMetadata();
  if (!metadata) co_return std::nullopt;
  // The stored version wins over the metadata: with 6 stored and metadata already lifted to the
  // current version, the question still appears. With neither present the version is -1, which
  // opens without asking.
  const int version = storedVersion.value_or(int(metadata->fileVersion().value_or(-1)));
  if (isFileVersionSupported(version)) co_return document;
  auto asking = confirmFileChanges(context, version);
  if (!co_await asking) co_return std::nullopt;
  co_return document;
}

}  // namespace quillet

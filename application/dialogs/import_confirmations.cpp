/*
 * Builds three dialogs on one pattern. Each passes a title, named buttons and a function that
 * creates the body to the base class, and its constructor then finds the widgets by object name
 * and connects them to accept or reject. The names given at creation and those looked up must stay
 * the same. The page and pack chooser also keeps two lists of names in step with the ticks, which
 * its caller reads as the answer.
 */
#include <application/dialogs/import_confirmations.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The area takes ownership of the content. Being resizable, it fits the content to its own width,
// so only what is still too tall has to scroll.
QWidget* scrolled(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(content);
  return area;
}

// Ticking appends to the list, unticking removes from it.
void followTicks(QListWidget* list, QStringList* chosen) {
  // The list is the context of the connection, so it ends with the list. The string list is held
  // by plain pointer and must stay valid as long as ticks can change; both callers pass a member
  // of the dialog that holds the list.
  QObject::connect(list, &QListWidget::itemChanged, list, [chosen](QListWidgetItem* item) {
    const QString name = item->data(Qt::UserRole).toString();
    // Removing first keeps a name from being entered twice, as the signal also fires for changes
    // other than a tick. The order is that of the ticks: with A, B, C ticked, unticking A and
    // ticking it again gives B, C, A.
    chosen->removeAll(name);
    if (item->checkState() == Qt::Checked) chosen->append(name);
  });
}

QListWidget* checkList(const QStringList& names, const QStringList& ticked, const char* objectName) {
  auto* list = new QListWidget;
  list->setObjectName(QLatin1String(objectName));
  for (const QString& name : names) {
    auto* item = new QListWidgetItem(name, list);
    // The name is kept as data too, so the answer does not depend on the text shown.
    item->setData(Qt::UserRole, name);
    // Not selectable: a highlighted row would look like a second kind of choice next to the ticks.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Set for unticked items as well, because an item without a check state shows no box at all.
    item->setCheckState(ticked.contains(name) ? Qt::Checked : Qt::Unchecked);
  }
  return list;
}

}  // namespace

// The texts are looked up through the parent, since this dialog does not exist yet while the
// arguments of its base are built.
ImportErrorDialog::ImportErrorDialog(QWidget* parent, const QString& text)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).errorWhileImporting(),
                             .actions = {dialogButton(QStringLiteral("Close"), "close", true)}},
                            [&](bool) { return scrolled(plainLabel(text)); }) {
  setObjectName(QStringLiteral("importErrorDialog"));
  // The only button rejects, so the result carries no answer; the dialog just has to be closed.
  connect(findChild<QPushButton*>(QStringLiteral("close")), &QPushButton::clicked, this, &QDialog::reject);
}

ImportConfirmationDialog::ImportConfirmationDialog(QWidget* parent, Kind kind, const FileMetadata& metadata)
    : ResponsiveAlertDialog(
          parent, 600,
          {.title = kind == Kind::pack ? AppLocalizations::of(parent).sureImportPack()
                                       : AppLocalizations::of(parent).sureImportTemplate(),
           .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                       dialogButton(AppLocalizations::of(parent).import(), "import", true)}},
          [&](bool) {
            auto* body = new QWidget;
            auto* layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            QLabel* name = plainLabel(metadata.name(), body);
            name->setObjectName(QStringLiteral("metadataName"));
            name->setFont(VireoTheme::of(parent).font(TextStyle::titleMedium));
            layout->addWidget(name);
            // Templates show no author line.
            if (kind == Kind::pack) layout->addWidget(plainLabel(AppLocalizations::of(parent).byAuthor(metadata.author()), body));
            layout->addWidget(plainLabel(metadata.description(), body));
            layout->addStretch();
            return scrolled(body);
          }) {
  setObjectName(kind == Kind::pack ? QStringLiteral("packImportDialog") : QStringLiteral("templateImportDialog"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("import")), &QPushButton::clicked, this, &QDialog::accept);
}

// The page names go to the body as both the entries and the ticked ones, and to pages_ as the
// starting answer, so the two agree before the first click. The packs start unticked, and packs_
// starts empty.
NoteImportDialog::NoteImportDialog(QWidget* parent, QStringList pages, QStringList packs)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).import(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(KitTexts::ok(), "ok", true)},
                             .constraints = QSize(500, 2000)},
                            [&](bool) {
                              auto* tabs = new QTabWidget;
                              tabs->addTab(checkList(pages, pages, "pageList"), AppLocalizations::of(parent).pages());
                              tabs->addTab(checkList(packs, {}, "packList"), AppLocalizations::of(parent).packs());
                              tabs->setMinimumHeight(240);
                              return tabs;
                            }),
      pages_(pages) {
  setObjectName(QStringLiteral("noteImportDialog"));
  pageList_ = findChild<QListWidget*>(QStringLiteral("pageList"));
  packList_ = findChild<QListWidget*>(QStringLiteral("packList"));
  // Connected only after the lists are filled, so setting the first ticks does not run the
  // handlers and the starting order of the pages is kept.
  followTicks(pageList_, &pages_);
  followTicks(packList_, &packs_);
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("ok")), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quillet

/*
 * Keeps one pack in memory and lets the user edit it a section at a time, with a single section
 * view alive at any moment. A view reports an edit as a whole new pack to change(), which stamps
 * it, keeps it in pack_, hands it back to the view and refreshes the titles and counts. The
 * widgets are built once, so buildLayout() has to run before setSection(), which fills the page
 * they provide. The section list is one widget that moves between the body and a drawer as the
 * width crosses a limit. Closing the dialog only sets its result; the caller reads the edited pack
 * from pack().
 */
#include <application/dialogs/packs/pack_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/packs/pack_views.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/models/document/file_metadata.h>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kNavigationWidth = 320;
// The limit itself counts as wide: 800 shows the navigation beside the section, 799 moves it into
// the drawer.
constexpr int kWideFrom = 800;

// A column that asks for the editor's size; the dialog bounds it by the screen.
class EditorColumn : public QWidget {
 public:
  QSize sizeHint() const override { return QSize(1000, 760); }
};

QFrame* verticalDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  return line;
}

}  // namespace

// The base is given an empty widget and the real layout is added in the body, because
// buildLayout() reads creating_ and other members that are not yet initialised while the base is
// constructed.
PackDialog::PackDialog(QWidget* parent, std::optional<NoteData> pack, PackEditorContext context)
    : ResponsiveDialog(
          parent, 600, [](bool) { return new QWidget; }, QSize(1000, 800)),
      context_(context),
      creating_(!pack),
      pack_(pack ? *pack : DocumentDefaults::createPack()) {
  setObjectName(QStringLiteral("packDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(creating_ ? texts.createPack() : texts.editPack());
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildLayout());
  setSection(PackSection::general);
  // A new pack starts with its name.
  if (auto* general = qobject_cast<GeneralPackView*>(view_.data()); general && creating_ && general->nameField())
    general->nameField()->setFocus();
}

QWidget* PackDialog::buildLayout() {
  auto* column = new EditorColumn;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(buildTitleBar(column));

  // Must exist before the two builders below, which use it as the parent of their widgets.
  body_ = new QWidget(column);
  auto* body = new QHBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  // applyWidth() finds these by position: navigation at 0, divider at 1, page last. A widget
  // inserted before the divider would break its indexes.
  body->addWidget(buildSideNavigation());
  body->addWidget(verticalDivider(body_));
  body->addWidget(buildSectionPage(), 1);
  layout->addWidget(body_, 1);

  // The drawer of the narrow form lies over the body.
  drawer_ = new QFrame(this);
  drawer_->setObjectName(QStringLiteral("packDrawer"));
  static_cast<QFrame*>(drawer_)->setFrameShape(QFrame::StyledPanel);
  drawer_->setAutoFillBackground(true);
  // Stays empty until applyWidth() moves the navigation in.
  new QVBoxLayout(drawer_);
  drawer_->hide();

  layout->addLayout(buildButtons());
  return column;
}

QFont PackDialog::headingFont(const QWidget* widget) { return scaledFont(widget->font(), 1.3); }

QHBoxLayout* PackDialog::buildTitleBar(QWidget* column) {
  auto* top = new QHBoxLayout;
  top->setContentsMargins(16, 12, 16, 12);
  menu_ = new QToolButton(column);
  menu_->setObjectName(QStringLiteral("packNavigationMenu"));
  menu_->setIcon(packIcon("pack.menu", this));
  menu_->setAutoRaise(true);
  connect(menu_, &QToolButton::clicked, this, &PackDialog::openDrawer);
  auto* close = new QToolButton(column);
  close->setObjectName(QStringLiteral("closePackEditor"));
  close->setIcon(packIcon("pack.close", this));
  close->setToolTip(KitTexts::close());
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  title_ = new QLabel(column);
  title_->setObjectName(QStringLiteral("packEditorTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(headingFont(title_));
  top->addWidget(close);
  top->addWidget(menu_);
  top->addWidget(title_, 1);
  return top;
}

QWidget* PackDialog::buildSideNavigation() {
  sideNavigation_ = new QWidget(body_);
  sideNavigation_->setObjectName(QStringLiteral("packNavigation"));
  sideNavigation_->setFixedWidth(kNavigationWidth);
  auto* side = new QVBoxLayout(sideNavigation_);
  navigationTitle_ = new QLabel(sideNavigation_);
  navigationTitle_->setObjectName(QStringLiteral("packNavigationTitle"));
  // Names come from the pack, so they are shown literally and never read as rich text.
  navigationTitle_->setTextFormat(Qt::PlainText);
  navigationTitle_->setFont(headingFont(navigationTitle_));
  navigationAuthor_ = new QLabel(sideNavigation_);
  navigationAuthor_->setTextFormat(Qt::PlainText);
  navigationAuthor_->setStyleSheet(
      QStringLiteral("color: %1;").arg(VireoTheme::of(this).scheme.onSurfaceVariant.name()));
  navigation_ = new QListWidget(sideNavigation_);
  navigation_->setObjectName(QStringLiteral("packSections"));
  navigation_->setFrameShape(QFrame::NoFrame);
  navigation_->setIconSize(QSize(24, 24));
  // The rows start without text; refreshNavigation() writes the labels. Each row carries its
  // section as a number, which both the click handler and refreshNavigation() read back.
  for (PackSection section : packSections()) {
    auto* item = new QListWidgetItem(packIcon(packSectionGlyph(section), this), QString(), navigation_);
    item->setData(Qt::UserRole, int(section));
  }
  // Reacts to clicks, not to changes of the current row: refreshNavigation() sets the current row
  // itself and would otherwise call back into setSection().
  connect(navigation_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    setSection(PackSection(item->data(Qt::UserRole).toInt()));
    if (!wide_ && drawer_) drawer_->hide();
  });
  side->addWidget(navigationTitle_);
  side->addWidget(navigationAuthor_);
  side->addWidget(navigation_, 1);
  return sideNavigation_;
}

QWidget* PackDialog::buildSectionPage() {
  auto* page = new QWidget(body_);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* pageBar = new QHBoxLayout;
  pageBar->setContentsMargins(16, 8, 16, 8);
  sectionTitle_ = new QLabel(page);
  sectionTitle_->setObjectName(QStringLiteral("packSectionTitle"));
  sectionTitle_->setTextFormat(Qt::PlainText);
  sectionCount_ = new QLabel(page);
  sectionCount_->setObjectName(QStringLiteral("packSectionCount"));
  pageBar->addWidget(sectionTitle_, 1);
  pageBar->addWidget(sectionCount_);
  pageLayout->addLayout(pageBar);
  holder_ = new QStackedWidget(page);
  pageLayout->addWidget(holder_, 1);
  return page;
}

QHBoxLayout* PackDialog::buildButtons() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(24, 12, 24, 24);
  bottom->addStretch(1);
  QPushButton* cancel = dialogButton(KitTexts::cancel(), "cancelPack");
  confirm_ = dialogButton(creating_ ? VireoLocalizations::of(this).create() : texts.save(), "confirmPack", true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(cancel);
  bottom->addWidget(confirm_);
  return bottom;
}

void PackDialog::setSection(PackSection section) {
  // Set before refreshNavigation() below, which selects the row and writes the titles from it.
  section_ = section;
  if (QWidget* old = view_.data()) {
    holder_->removeWidget(old);
    old->hide();
    // Deletion waits for the event loop, so a view whose own code led here is not destroyed while
    // that code still runs.
    old->deleteLater();
  }
  // The callback may outlive the dialog; the guarded pointer is then null and the reported change
  // is dropped.
  QPointer<PackDialog> self(this);
  // A new view per section: it starts afresh.
  view_ = createPackSectionView(
      section, pack_,
      [self](NoteData pack) {
        if (self) self->change(std::move(pack));
      },
      context_, holder_);
  holder_->addWidget(view_);
  holder_->setCurrentWidget(view_);
  refreshNavigation();
}

void PackDialog::change(NoteData pack) {
  // A pack without metadata gets the new pack's, so every change is stamped.
  std::optional<FileMetadata> metadata = pack.getMetadata();
  if (!metadata) metadata = DocumentDefaults::createMetadata(QString(), NoteFileType::pack);
  // The stamped pack is stored first, because the view and the counts below are refreshed from
  // pack_. The time is in UTC.
  pack_ = pack.setMetadata(metadata->withUpdatedAt(QDateTime::currentDateTimeUtc()));
  // The view stays the same one and only receives the stamped pack, so its next edit builds on the
  // current state.
  if (view_) view_->showPack(pack_);
  refreshNavigation();
}

void PackDialog::refreshNavigation() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString fallback = creating_ ? texts.createPack() : texts.editPack();
  const std::optional<FileMetadata> metadata = pack_.getMetadata();
  // A name of blanks only counts as empty and gives way to the fallback title.
  const QString name = metadata ? metadata->name().trimmed() : QString();
  navigationTitle_->setText(name.isEmpty() ? fallback : name);
  const QString author = metadata ? metadata->author() : QString();
  navigationAuthor_->setText(author.isEmpty() ? QString() : texts.byAuthor(author));
  navigationAuthor_->setVisible(!author.isEmpty());
  for (int row = 0; row < navigation_->count(); ++row) {
    QListWidgetItem* item = navigation_->item(row);
    const auto section = PackSection(item->data(Qt::UserRole).toInt());
    QString label = packSectionLabel(section, texts);
    // A palettes section with three entries reads as its label, a dot and 3; the general section
    // has nothing to count.
    if (section != PackSection::general) label += QStringLiteral("  ·  ") + QString::number(packSectionCount(section, pack_));
    item->setText(label);
    item->setSelected(section == section_);
    if (section == section_) navigation_->setCurrentItem(item);
  }
  const QString sectionLabel = packSectionLabel(section_, texts);
  sectionTitle_->setText(sectionLabel);
  sectionCount_->setText(section_ == PackSection::general ? QString()
                                                          : QString::number(packSectionCount(section_, pack_)));
  // The narrow form hides the section's own heading, so the title bar names the section instead.
  title_->setText(wide_ ? fallback : sectionLabel);
}

void PackDialog::resizeEvent(QResizeEvent* event) {
  ResponsiveDialog::resizeEvent(event);
  applyWidth(content() ? content()->width() : width());
}

// Widgets move only when the form changes; the rest runs on every call. wide_ starts as true,
// matching how buildLayout() places the navigation. Going from 1000 to 700 takes the navigation
// out of position 0, and back at 900 it is inserted there again.
void PackDialog::applyWidth(int width) {
  const bool wide = width >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    auto* body = static_cast<QHBoxLayout*>(body_->layout());
    if (wide) {
      drawer_->hide();
      drawer_->layout()->removeWidget(sideNavigation_);
      sideNavigation_->setParent(body_);
      body->insertWidget(0, sideNavigation_);
      // Changing the parent hides a widget, so it has to be shown again; the same holds for the
      // move into the drawer.
      sideNavigation_->show();
      body->itemAt(1)->widget()->show();
    } else {
      body->removeWidget(sideNavigation_);
      // With the navigation already removed, the divider has moved from position 1 to 0.
      body->itemAt(0)->widget()->hide();  // the divider
      sideNavigation_->setParent(drawer_);
      drawer_->layout()->addWidget(sideNavigation_);
      sideNavigation_->show();
    }
  }
  menu_->setVisible(!wide_);
  sectionTitle_->setVisible(wide_);
  sectionCount_->setVisible(wide_);
  refreshNavigation();
  // The drawer lies in no layout, so an open one has to follow the dialog's height by hand.
  if (drawer_->isVisible()) drawer_->setGeometry(0, 0, kNavigationWidth + 2, height());
}

void PackDialog::openDrawer() {
  if (wide_) return;
  // Set on each opening, since applyWidth() leaves a hidden drawer's geometry alone.
  drawer_->setGeometry(0, 0, kNavigationWidth + 2, height());
  drawer_->show();
  drawer_->raise();
}

}  // namespace quillet

/*
 * Shows one navigator page at a time under a shared header and swaps it when the view state names
 * another. The constructor builds the header, subscribes to the view state and calls follow(),
 * which compares the wanted page with shown_, then has buildNavigatorPage() make the new widget.
 * When docked and visible, fadeOut() first leaves a picture of the old page on top, which deletes
 * itself when its animation ends.
 */
#include <application/views/navigator/document_navigator.h>

#include <application/api/open/help_links.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/areas_view.h>
#include <application/views/navigator/components_view.h>
#include <application/views/navigator/files_navigator_page.h>
#include <application/views/navigator/layers_view.h>
#include <application/views/navigator/navigator_pages.h>
#include <application/views/navigator/pages_view.h>
#include <application/views/navigator/waypoints_view.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

QWidget* buildNavigatorPage(NavigatorPage page, NavigatorSources sources, QWidget* parent) {
  switch (page) {
    case NavigatorPage::waypoints: return new WaypointsView(sources, parent);
    case NavigatorPage::areas: return new AreasView(sources, parent);
    case NavigatorPage::layers: return new LayersView(sources, parent);
    case NavigatorPage::pages: return new PagesView(sources, parent);
    case NavigatorPage::components: return new ComponentsView(sources, parent);
    case NavigatorPage::files: return new FilesNavigatorPage(sources, parent);
  }
  // Reached when the value matches none of the cases above, each of which returns.
  return nullptr;
}

DocumentNavigator::DocumentNavigator(NavigatorSources sources, bool asDialog, QWidget* parent)
    : QWidget(parent), sources_(sources), asDialog_(asDialog) {
  setObjectName(QStringLiteral("documentNavigator"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(8, 4, 8, 4);
  if (asDialog) {
    // Created for a dialog alone; when docked, closeButton() stays null.
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("navigatorClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(VireoLocalizations::of(parent ? parent : this).close());
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &DocumentNavigator::closeRequested);
    header->addWidget(close_);
  }
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("navigatorTitle"));
  title_->setAlignment(Qt::AlignCenter);
  QFont font = title_->font();
  font.setBold(true);
  title_->setFont(font);
  header->addWidget(title_, 1);
  help_ = new QToolButton(this);
  help_->setObjectName(QStringLiteral("navigatorHelp"));
  help_->setText(QStringLiteral("?"));
  help_->setToolTip(AppLocalizations::of(parent ? parent : this).help());
  help_->setAutoRaise(true);
  connect(help_, &QToolButton::clicked, this, [this] {
    if (!shown_) return;
    const NavigatorHelp help = navigatorPageHelp(*shown_);
    openHelp(this, help.segments, help.fragment);
  });
  header->addWidget(help_);
  column_->addLayout(header);
  subscriptions_.push_back(sources_.view.subscribe([this](const EditorViewState&) { follow(); }));
  // Runs last because it writes to title_ and column_; shown_ is still empty at first, so a page
  // is built here and shownPage() has a value from then on.
  follow();
}

// Ends the subscription first, so that no state change can call follow() on a half-destroyed
// widget.
DocumentNavigator::~DocumentNavigator() { subscriptions_.clear(); }

void DocumentNavigator::follow() {
  const NavigatorPage page = shownNavigatorPage(sources_.view.state().navigatorPage, sources_.embedded);
  if (shown_ == page) return;
  shown_ = page;
  title_->setText(navigatorPageLabel(page, AppLocalizations::of(this)));
  if (page_) {
    // The picture must be taken before hide(), as fadeOut() skips a page that is not visible.
    fadeOut(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = buildNavigatorPage(page, sources_, this);
  column_->addWidget(page_, 1);
  // The new page was created later and so lies above its siblings; the picture has to be raised to
  // cover it.
  if (fading_) fading_->raise();
}

// The page before, as a picture over the new one, fading away: docked, the
// change cross-fades; as a dialog it is instant.
void DocumentNavigator::fadeOut(QWidget* old) {
  if (asDialog_ || !isVisible() || !old->isVisible() || old->size().isEmpty()) return;
  // A fade still running from an earlier change is dropped; fading_ is a QPointer, so it is null
  // once a picture has deleted itself, and deleting null does nothing.
  delete fading_.data();
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("navigatorFading"));
  picture->setPixmap(old->grab());
  picture->setGeometry(old->geometry());
  // Clicks go through to the new page while the picture still covers it.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* effect = new QGraphicsOpacityEffect(picture);
  effect->setOpacity(1);
  picture->setGraphicsEffect(effect);
  picture->show();
  auto* fade = new QPropertyAnimation(effect, "opacity", picture);
  fade->setDuration(kCrossFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
  fade->start();
  fading_ = picture;
}

}  // namespace quillet

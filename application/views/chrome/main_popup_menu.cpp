/*
 * Fills the editor's drop-down menu afresh on each opening, from one snapshot of the host's state.
 * The constructor builds an empty menu and ties its aboutToShow signal to populate, which clears
 * the old entries, adds the groups in the order they are read and sets the size limits. Each entry
 * carries a callback that runs later, when it is chosen: it calls the host directly, hands it an
 * intent by name, or first passes its leave guard. Callbacks therefore copy what they need from
 * the snapshot, which is gone by then.
 */
#include <application/views/chrome/main_popup_menu.h>

#include <application/i18n/app_localizations.h>
#include <application/views/chrome/main_menu_icons.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/rounded_window.h>

#include <QFile>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace quillet {

// The width is the window's less 32, held to 100 … 300: a window of 800 gives 300, one of 320
// gives 288, one of 120 gives 100. The height gives up 70 and one and a half times the bottom
// inset, and never falls below 100: 600 with an inset of 40 leaves 470.
MainMenuFrame mainMenuFrame(QSize window, double bottomInset, bool floating) {
  MainMenuFrame frame;
  frame.maxWidth = std::clamp(window.width() - 32, 100, 300);
  frame.maxHeight = std::max(100, int(window.height() - 70 - 1.5 * bottomInset));
  frame.radius = floating ? 20 : 16;
  frame.offsetY = floating ? 8 : 0;
  return frame;
}

// The host and the view are kept as references, so both must outlive the button and its menu.
MainPopupMenu::MainPopupMenu(MainMenuHost& host, EditorViewCubit& view, bool floating, QWidget* parent)
    : QToolButton(parent), host_(host), view_(view), floating_(floating) {
  setObjectName(QStringLiteral("mainMenu"));
  setToolTip(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).actions());
  setAccessibleName(toolTip());
  // An icon of a missing file is not null, only empty: ask for the file.
  const QString logo = QStringLiteral(":/quillet/images/logo.png");
  if (QFile::exists(logo)) {
    setIcon(QIcon(logo));
  } else {
    setText(QStringLiteral("Q"));
  }
  setAutoRaise(true);
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("mainMenuEntries"));
  setMenu(menu_);
  setPopupMode(QToolButton::InstantPopup);
  // The signal comes just before the menu is shown, so the entries and size limits are in place
  // for that same opening.
  connect(menu_, &QMenu::aboutToShow, this, [this] { populate(); });
}

MainPopupMenu::~MainPopupMenu() = default;

// The name serves twice: as the action's object name and as the key of its glyph. QMenu draws what
// follows the tab as a shortcut column, and no key sequence is set on the action, so it can't
// compete with the editor's own shortcuts. The action belongs to the menu it is added to.
QAction* MainPopupMenu::entry(QMenu* into, const QString& name, const QString& label, const QString& keys,
                              std::function<void()> run) {
  // The accelerator is a label only: the editor's shortcuts handle the keys.
  QAction* action = into->addAction(keys.isEmpty() ? label : label + QLatin1Char('\t') + keys);
  action->setObjectName(name);
  action->setIcon(icon(name));
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return action;
}

// The arguments are moved into the callback and stay there, so choosing the entry doesn't depend
// on the caller's map.
QAction* MainPopupMenu::intentEntry(QMenu* into, const QString& name, const QString& label, const QString& keys,
                                    const QString& intent, QVariantMap arguments) {
  return entry(into, name, label, keys,
               [this, intent, arguments = std::move(arguments)] { host_.invokeIntent(intent, arguments); });
}

// Colour and size are read from the menu's theme and style while it is being filled, so a change
// of either shows at the next opening.
QIcon MainPopupMenu::icon(const QString& glyph, bool primary) const {
  const ColorScheme& scheme = VireoTheme::of(menu_).scheme;
  return mainMenuIcon(glyph, primary ? scheme.primary : scheme.onSurfaceVariant,
                      menu_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu_));
}

// Both ways record the page in the view; without the side panel, that page is then also opened as
// a dialog.
void MainPopupMenu::showNavigator(NavigatorPage page, bool sidePanel) {
  view_.setNavigator(sidePanel ? std::optional<bool>(true) : std::nullopt, page);
  if (!sidePanel) host_.openNavigatorDialog(page);
}

void MainPopupMenu::populate() {
  const AppLocalizations& l = AppLocalizations::of(this);
  const MainMenuState s = host_.menuState();
  const MainMenuFrame frame = mainMenuFrame(s.window, s.bottomInset, floating_);
  // Clearing drops the entries but not the submenus made by earlier openings.
  for (QMenu* old : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  // This deletes the actions that entry added to the menu, so no pointer to one may be kept from
  // one opening to the next.
  menu_->clear();
  // Set on every opening, because the last step below may have raised the width limit the time
  // before.
  menu_->setMaximumSize(frame.maxWidth, frame.maxHeight);
  roundWindowCorners(menu_, frame.radius);

  if (!s.embedded)
    entry(menu_, QStringLiteral("home"), l.home(), {}, [this] { host_.guardLeave([this] { host_.leaveEditor(); }); });
  if (s.editable)
    intentEntry(menu_, QStringLiteral("background"), l.background(), QStringLiteral("Ctrl+B"),
                QStringLiteral("BackgroundIntent"));
  // Listed in every state, read-only embeddings included.
  addExportMenu();
  if (s.editable)
    intentEntry(menu_, QStringLiteral("packs"), l.packs(), QStringLiteral("Ctrl+Alt+P"), QStringLiteral("PacksIntent"));
  menu_->addSeparator();
  // The navigator's pages are there to change the document (areas, layers,
  // pages, waypoints, components): a read-only preview lists none of them.
  if (s.navigatorEntries && s.editable) addNavigatorEntries(s);
  if (!s.embedded) addFileEntries(s);
  addWindowEntries(s);
  // Entries with a long shortcut ("Ctrl+Shift+N", or a longer word in
  // another language) are not cut at the edge: the menu is as wide as they
  // need where the window has the room.
  const int wanted = std::min(menu_->sizeHint().width(), s.window.width() - 32);
  // With a window of 800, entries needing 340 raise the limit from 300 to 340. With one of 320
  // nothing changes, as both limits are then 288.
  if (wanted > frame.maxWidth) menu_->setMaximumWidth(wanted);
}

// Every export: the packaged and raw files, SVG, image, PDF, Xournal++.
void MainPopupMenu::addExportMenu() {
  // The submenu is a child of the menu, which is how populate finds and deletes it at the next
  // opening.
  const AppLocalizations& l = AppLocalizations::of(this);
  QMenu* exports = menu_->addMenu(l.export_());
  exports->menuAction()->setObjectName(QStringLiteral("export"));
  exports->setIcon(icon(QStringLiteral("export")));
  // The packaged and the raw file share one intent and differ only in its isTextBased argument.
  intentEntry(exports, QStringLiteral("packagedFile"), l.packagedFile(), QStringLiteral("Ctrl+E"),
              QStringLiteral("ExportIntent"), {{QStringLiteral("isTextBased"), false}});
  intentEntry(exports, QStringLiteral("rawFile"), l.rawFile(), QStringLiteral("Ctrl+Shift+E"),
              QStringLiteral("ExportIntent"), {{QStringLiteral("isTextBased"), true}});
  intentEntry(exports, QStringLiteral("svg"), l.svg(), QStringLiteral("Ctrl+Alt+E"), QStringLiteral("SvgExportIntent"));
  intentEntry(exports, QStringLiteral("image"), l.image(), QStringLiteral("Ctrl+Shift+Alt+E"),
              QStringLiteral("ImageExportIntent"));
  intentEntry(exports, QStringLiteral("pdf"), l.pdf(), QStringLiteral("Ctrl+Shift+P"),
              QStringLiteral("PdfExportIntent"));
  entry(exports, QStringLiteral("xopp"), QStringLiteral("Xournal++"), {}, [this] { host_.exportXopp(); });
}

// The navigator's pages (files not in an embedding), then a separator.
void MainPopupMenu::addNavigatorEntries(const MainMenuState& s) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const struct {
    NavigatorPage page;
    QString label;
  } pages[] = {{NavigatorPage::waypoints, l.waypoints()},   {NavigatorPage::areas, l.areas()},
               {NavigatorPage::layers, l.layers()},         {NavigatorPage::pages, l.pages()},
               {NavigatorPage::components, l.components()}, {NavigatorPage::files, l.files()}};
  for (const auto& page : pages) {
    if (page.page == NavigatorPage::files && s.embedded) continue;
    // The page and the side panel flag are captured by value, since the loop's entry and the
    // snapshot end before the click.
    entry(menu_, QStringLiteral("navigator-") + navigatorPageName(page.page), page.label, {},
          [this, p = page.page, side = s.entryOpensSidePanel] { showNavigator(p, side); });
  }
  menu_->addSeparator();
}

// New, from a template, the recent files, settings and hiding the interface.
void MainPopupMenu::addFileEntries(const MainMenuState& s) {
  const AppLocalizations& l = AppLocalizations::of(this);
  // A new document replaces this editor: the leave guard saves or asks first.
  entry(menu_, QStringLiteral("newContent"), l.newContent(), QStringLiteral("Ctrl+N"), [this] {
    host_.guardLeave([this] {
      host_.invokeIntent(QStringLiteral("NewIntent"), {{QStringLiteral("fromTemplate"), false}});
    });
  });
  entry(menu_, QStringLiteral("templates"), l.templates(), QStringLiteral("Ctrl+Shift+N"), [this] {
    host_.guardLeave([this] {
      host_.invokeIntent(QStringLiteral("NewIntent"), {{QStringLiteral("fromTemplate"), true}});
    });
  });
  QMenu* recent = menu_->addMenu(l.recentFiles());
  recent->menuAction()->setObjectName(QStringLiteral("recentFiles"));
  recent->setIcon(icon(QStringLiteral("recentFiles")));
  // An empty history still leaves the submenu listed, with nothing in it.
  for (const AssetLocation& location : s.history) {
    QAction* action = recent->addAction(location.identifier());
    // The location is copied again into the inner callback, so it holds even if the guard calls
    // back after this action has been deleted by a new opening.
    connect(action, &QAction::triggered, this,
            [this, location] { host_.guardLeave([this, location] { host_.openFile(location); }); });
  }
  entry(menu_, QStringLiteral("settings"), l.settings(), QStringLiteral("Ctrl+Alt+S"),
        [this] { host_.openSettings(); });
  entry(menu_, QStringLiteral("hideUI"), l.hideUI(), QStringLiteral("F12"), [this] { host_.enterTouchHideUI(); });
}

// Full screen, collaboration and, in an embedding, open and exit.
void MainPopupMenu::addWindowEntries(const MainMenuState& s) {
  const AppLocalizations& l = AppLocalizations::of(this);
  if (!s.embedded || s.canToggleFullScreen) {
    QAction* full = entry(menu_, QStringLiteral("fullScreen"), VireoLocalizations::of(this).fullScreen(),
                          QStringLiteral("F11"), [this] { host_.toggleFullScreen(); });
    full->setProperty("leaving", s.fullScreen);
    // Replaces the glyph that entry has already set from the plain name.
    if (s.fullScreen) full->setIcon(icon(QStringLiteral("fullScreen.leave")));
  }
  if (!s.embedded && s.collaborationEnabled) {
    QAction* collaboration =
        entry(menu_, QStringLiteral("collaboration"), l.collaboration(), {}, [this] { host_.showCollaboration(); });
    collaboration->setProperty("connected", s.collaborationConnected);
    if (s.collaborationConnected) {
      collaboration->setIcon(icon(QStringLiteral("collaboration.connected"), true));
      // QAction has no text colour of its own, so the label's colour travels as a dynamic
      // property.
      collaboration->setProperty("vireoTextColor", VireoTheme::of(menu_).scheme.primary);
    }
  }
  if (s.embedded && s.canOpen)
    entry(menu_, QStringLiteral("open"), l.open(), {}, [this] { host_.openFromEmbedding(); });
  // The counterpart of the home entry, which is listed only outside an embedding.
  if (s.embedded) entry(menu_, QStringLiteral("exit"), l.exit(), {}, [this] { host_.exitEmbedding(); });
}

}  // namespace quillet

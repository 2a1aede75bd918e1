#pragma once

// The editor's main menu: the logo button and its drop-down of document,
// export, navigation, file and window commands. Entries that the keyboard
// also reaches go through the page's intents, so both share one command.
// Leaving the editor (home, new, a recent file) always passes the page's
// leave guard first, which saves or asks.

#include <application/cubits/editor_view.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QList>
#include <QSize>
#include <QToolButton>
#include <QVariantMap>

#include <functional>

class QMenu;

namespace quillet {

// What the menu shows, read from the editor's holders each time it opens.
struct MainMenuState {
  bool embedded = false;
  // False in a read-only embedding (the navigator's preview): nothing that
  // would change the document is offered.
  bool editable = true;
  // The window, or the embedding's own full-screen state.
  bool fullScreen = false;
  // Embedded editors toggle full screen only when the embedding lets them.
  bool canToggleFullScreen = true;
  bool collaborationEnabled = false;
  bool collaborationConnected = false;
  // Embedded with an open callback.
  bool canOpen = false;
  QList<AssetLocation> history;
  // The navigator's placement rule, which the editor body shares: whether the
  // menu lists the navigator's pages, and whether an entry shows the side panel.
  bool navigatorEntries = true;
  bool entryOpensSidePanel = false;
  QSize window{800, 600};
  double bottomInset = 0;
};

class MainMenuHost {
 public:
  virtual ~MainMenuHost() = default;
  virtual MainMenuState menuState() const = 0;
  // Hands an intent to the page's actions; false when none serves it.
  virtual bool invokeIntent(const QString& type, const QVariantMap& arguments) = 0;
  // Saves the document or asks, and calls proceed only when the editor may be left.
  virtual void guardLeave(std::function<void()> proceed) = 0;
  // Leaves the editor for the previous page or home.
  virtual void leaveEditor() = 0;
  // Opens a document in place of this one.
  virtual void openFile(const AssetLocation& location) = 0;
  virtual void exportXopp() = 0;
  virtual void openSettings() = 0;
  virtual void toggleFullScreen() = 0;
  virtual void enterTouchHideUI() = 0;
  virtual void showCollaboration() = 0;
  virtual void openNavigatorDialog(NavigatorPage page) = 0;
  virtual void openFromEmbedding() = 0;
  virtual void exitEmbedding() = 0;
};

// The drop-down's frame for a window: width and height limits, corner
// radius and the offset below the button.
struct MainMenuFrame {
  int maxWidth = 300;
  int maxHeight = 0;
  int radius = 16;
  int offsetY = 0;
};
MainMenuFrame mainMenuFrame(QSize window, double bottomInset, bool floating);

class MainPopupMenu : public QToolButton {
 public:
  MainPopupMenu(MainMenuHost& host, EditorViewCubit& view, bool floating, QWidget* parent = nullptr);
  ~MainPopupMenu() override;

  QMenu* menu() const { return menu_; }
  // Rebuilds the entries from the host's current state (done on every opening).
  void populate();

 private:
  void addExportMenu();
  void addNavigatorEntries(const MainMenuState& s);
  void addFileEntries(const MainMenuState& s);
  void addWindowEntries(const MainMenuState& s);
  QAction* entry(QMenu* into, const QString& name, const QString& label, const QString& keys,
                 std::function<void()> run);
  QAction* intentEntry(QMenu* into, const QString& name, const QString& label, const QString& keys,
                       const QString& intent, QVariantMap arguments = {});
  void showNavigator(NavigatorPage page, bool sidePanel);
  // The entry's glyph in the menu's icon colour, or in the primary colour.
  QIcon icon(const QString& glyph, bool primary = false) const;

  MainMenuHost& host_;
  EditorViewCubit& view_;
  bool floating_;
  QMenu* menu_ = nullptr;
};

}  // namespace quillet

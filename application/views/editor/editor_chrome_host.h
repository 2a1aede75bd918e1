#pragma once

// What the tool bar and the main menu ask of the editor page: tools by
// slot, intents to the page's actions, the page's leave guard, and the
// navigator's placement rule.

#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/main_popup_menu.h>

#include <QPointer>

namespace quillet {

class EditorPage;

class EditorChromeHost : public EditToolbarHost, public MainMenuHost {
 public:
  explicit EditorChromeHost(EditorPage& page) : page_(&page) {}

  // --- the tool bar ---
  void changeTool(int index) override;
  void openAddDialog() override;
  bool fullScreen() const override;
  QWidget* createMainMenu(QWidget* parent, bool floating) override;
  bool editable() const override;

  // --- the main menu ---
  MainMenuState menuState() const override;
  bool invokeIntent(const QString& type, const QVariantMap& arguments) override;
  void guardLeave(std::function<void()> proceed) override;
  void leaveEditor() override;
  void openFile(const AssetLocation& location) override;
  void exportXopp() override;
  void openSettings() override;
  void toggleFullScreen() override;
  void enterTouchHideUI() override;
  void showCollaboration() override;
  void openNavigatorDialog(NavigatorPage page) override;
  void openFromEmbedding() override;
  void exitEmbedding() override;

 private:
  QPointer<EditorPage> page_;
};

}  // namespace quillet

#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace quillet {

class SettingsVireoGeneratedPageBase;
class VireoListTile;

// The settings screen over a tree, apart from the tree's record type: the
// search field, the page list (narrow) or the navigation drawer beside the
// open page (wide, from `breakpoint` on), and the search hits.
class SettingsVireoViewBase : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::function<QString(QWidget*)> titleBuilder;
    std::function<QString(QWidget*)> searchHintBuilder;
    bool inDialog = false;
    // The close button shown in the dialog; built for its parent.
    std::function<QWidget*(QWidget* parent)> closeButton;
    double breakpoint = 600;
    QString emptyText;
  };

  // What the view shows of a page.
  struct PageEntry {
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> help;
    QIcon icon;
  };
  // What the view shows of a search hit.
  struct HitEntry {
    QString title;
    QString breadcrumb;
    QIcon icon;
    QString pageId;
    std::optional<QString> settingId;
  };

  explicit SettingsVireoViewBase(Options options, QWidget* parent = nullptr);
  ~SettingsVireoViewBase() override;

  QLineEdit* searchField() const { return search_; }
  bool isWide() const { return wide_; }
  bool inSearchMode() const;
  const std::optional<QString>& selectedPageId() const { return selectedPageId_; }
  const std::optional<QString>& focusedSettingId() const { return focusedSettingId_; }
  // The page beside the drawer in the wide layout, or none.
  SettingsVireoGeneratedPageBase* shownPage() const { return shownPage_; }
  QString shownPageId() const { return shownPageId_; }
  // The rows of the left part: page rows, destinations or hits.
  QList<VireoListTile*> pageRows() const;
  QList<VireoListTile*> hitRows() const;
  // The highlighted destination of the wide layout, -1 for none.
  int highlightedDestination() const { return highlighted_; }
  // The width that chooses the layout: the view's window's.
  int screenWidth() const;

  // Chooses a page in the wide layout, in one redraw.
  void select(const QString& pageId, std::optional<QString> focusedId = std::nullopt);

 protected:
  virtual std::vector<PageEntry> enabledPages() = 0;
  virtual std::vector<HitEntry> search(const QString& text) = 0;
  virtual bool resolves(const QString& pageId) = 0;
  // A generated page over the current settings, or none when the id
  // resolves to no page.
  virtual SettingsVireoGeneratedPageBase* buildPage(const QString& pageId, const std::optional<QString>& focusedId,
                                                    bool embedded, bool standalone) = 0;
  // Brings a page this view built up to the current settings.
  virtual void refreshPage(SettingsVireoGeneratedPageBase* page) = 0;
  // The application's way of opening a page; false to let the view push it.
  virtual bool openPageExternally(const QString& pageId, const std::optional<QString>& focusedId) = 0;

  // The settings changed: the lists, the shown page and the pages pushed.
  void settingsChanged();
  void rebuild();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void openPage(const QString& pageId, const std::optional<QString>& focusedId);
  void buildNarrow();
  void buildWide();
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildHits(QWidget* parent, bool wide);
  QWidget* buildRightPage();
  void clearContent();

  Options options_;
  QLineEdit* search_;
  QVBoxLayout* root_;
  QWidget* content_ = nullptr;
  QPointer<QWidget> window_;
  bool wide_ = false;
  bool built_ = false;
  int highlighted_ = -1;
  std::optional<QString> selectedPageId_;
  std::optional<QString> focusedSettingId_;
  SettingsVireoGeneratedPageBase* shownPage_ = nullptr;
  QString shownPageId_;
  std::optional<QString> shownFocus_;
  std::vector<QPointer<SettingsVireoGeneratedPageBase>> pushed_;
};

}  // namespace quillet

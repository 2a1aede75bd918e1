#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillet {

// Takes a shown widget away: hidden and out of its parent at once, deleted
// once the event that replaced it has returned (it may be inside its own
// click, as a reset button that rebuilds its own title bar is).
void settingsVireoDiscard(QWidget* widget);

// A section's surface: the high-low container, corners rounded 12.
class SettingsVireoCard : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsVireoCard(QWidget* content, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The row of one setting on a generated page: it holds the setting's tile
// and, when it is the focused search hit, gives it the keyboard focus after
// the current frame and scrolls it to the middle of the page in 250 ms.
class SettingsVireoSettingTile : public QWidget {
  Q_OBJECT

 public:
  SettingsVireoSettingTile(QString settingId, QWidget* tile, bool focused, QWidget* parent = nullptr);

  const QString& settingId() const { return settingId_; }
  QWidget* tile() const { return tile_; }
  bool focused() const { return focused_; }
  // A new tile replaces the old one in place.
  void setTile(QWidget* tile);
  // Focuses again only when turning from false to true.
  void setFocused(bool focused);
  // How many times the row took the focus.
  int focusRequests() const { return focusRequests_; }

 private:
  void focusIfNeeded();

  QString settingId_;
  QWidget* tile_;
  bool focused_;
  int focusRequests_ = 0;
};

// The page-independent part of a generated page: its title bar, the body
// of sections and the floating action button.
class SettingsVireoGeneratedPageBase : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::optional<QString> pageId;            // the page's dotted id, for setting ids
    std::optional<QString> focusedSettingId;  // the row to focus
    bool embedded = false;                    // inside another surface: transparent bar and page
    bool standalone = false;                  // a route of its own: the page's own title bar
  };

  explicit SettingsVireoGeneratedPageBase(Options options, QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  QWidget* titleBar() const { return titleBar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* floatingButton() const { return floating_; }
  QToolButton* resetButton() const;
  // The row of a setting id as this page computes it, or none.
  SettingsVireoSettingTile* rowFor(const QString& settingId) const;
  QList<SettingsVireoSettingTile*> rows() const;

  // A setting id as the search computes it: key (or "setting" + position),
  // prefixed with the section key and, when the page has one, the page id.
  QString settingId(const QString& sectionKey, const QString& settingKey) const;

  // The standard title bar: a back button while the page sits above another
  // in the dialog's navigator, the title in the title style and the actions.
  static QWidget* standardTitleBar(const QString& title, const QList<QWidget*>& actions, bool transparent,
                                   QWidget* parent);
  // A reset button with the kit's "Reset" tooltip.
  static QToolButton* resetButtonFor(std::function<void(QWidget*)> onReset, QWidget* parent);

  // Scrolls a row to the middle of the page in 250 ms.
  void revealRow(QWidget* row);

 protected:
  void setTitleBar(QWidget* bar);
  // A scrolling column of the cards, or one section filling the page.
  void setBody(QWidget* body, bool scrolling);
  void setFloatingButton(QWidget* button);
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The language changed: every text again.
  virtual void rebuild() = 0;

 private:
  void placeFloatingButton();

  Options options_;
  QVBoxLayout* layout_;
  QWidget* titleBar_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* floating_ = nullptr;
};

}  // namespace quillet

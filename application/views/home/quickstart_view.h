#pragma once

#include <application/views/files/file_entity_item.h>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QToolButton;

namespace quillet {

class AssetCard;
class NoteData;
class PageNavigator;

// The favourite templates, in their order: a core one by its name (paired
// with the default connection), a stored one by connection and path; those
// that no longer exist are skipped. Without any, the first two core ones.
// A template the quick start offers, with the connection its document goes to.
struct QuickstartTemplate {
  QString name;
  QString remote;
  std::shared_ptr<const NoteData> data;
};
QCoro::Task<std::vector<QuickstartTemplate>> fetchQuickstartTemplates(FileEntityContext context,
                                                                      std::vector<NoteData> coreTemplates);

// The home page's quick start: one tap on a card opens a new document made
// from that template.
class QuickstartView : public QWidget {
  Q_OBJECT

 public:
  QuickstartView(FileEntityContext context, PageNavigator* navigator, bool compact, QWidget* parent = nullptr);
  ~QuickstartView() override;

  void refresh();
  QList<AssetCard*> cards() const;
  bool isLoaded() const { return loaded_; }

 Q_SIGNALS:
  void loaded();

 private:
  QCoro::Task<> load(int generation);
  void showTemplates(const std::vector<QuickstartTemplate>& templates);

  FileEntityContext context_;
  PageNavigator* navigator_;
  bool compact_;
  QWidget* cards_ = nullptr;
  QBoxLayout* cardsLayout_ = nullptr;
  int generation_ = 0;
  bool loaded_ = false;
};

}  // namespace quillet

#pragma once

#include <application/views/files/file_entity_item.h>
#include <async_state/core/subscription.h>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QGridLayout;
class QHBoxLayout;
class QScrollArea;

namespace quillet {

class AssetCard;
class PageNavigator;

// The label of a recent entry: its path without the leading "/", the last
// segment's extension dropped when extensions are hidden.
QString recentFileDisplayName(const QString& path, bool hideExtension);

// The recently opened documents of the settings' history that still exist,
// in history order, as cards (two columns, or one strip 128 high); a tap
// reopens one. With an empty history it takes no space at all.
class RecentFilesView : public QWidget {
  Q_OBJECT

 public:
  RecentFilesView(FileEntityContext context, PageNavigator* navigator, bool asGrid,
                  std::function<void(const FileEntry&)> onOpen = {}, QWidget* parent = nullptr);
  ~RecentFilesView() override;

  void reload();
  QList<AssetCard*> cards() const;
  bool isLoaded() const { return loaded_; }

 Q_SIGNALS:
  void loadedChanged();

 private:
  QCoro::Task<> load(int generation);
  void showEntries(const std::vector<FileEntry>& entries);

  FileEntityContext context_;
  PageNavigator* navigator_;
  bool asGrid_;
  std::function<void(const FileEntry&)> onOpen_;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  int generation_ = 0;
  bool loaded_ = false;
  Subscription subscription_;
  std::unique_ptr<QuilletSettings> last_;
};

}  // namespace quillet

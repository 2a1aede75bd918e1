#pragma once

// The navigator's files page: the document browser beside the open
// document, starting in its folder. Opening another document saves this one
// first and then replaces the editor with it.

#include <application/views/navigator/navigator_sources.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillet {

class FilesView;

class FilesNavigatorPage : public QWidget {
  Q_OBJECT

 public:
  FilesNavigatorPage(NavigatorSources sources, QWidget* parent = nullptr);

  FilesView* files() const { return files_; }
  // Saves the open document, then opens this one in its place; a failed
  // save is shown and opens nothing.
  QCoro::Task<> open(AssetLocation location);

 private:
  void rebuild();

  NavigatorSources sources_;
  QVBoxLayout* column_ = nullptr;
  FilesView* files_ = nullptr;
  // The connection browsed: the default one until the user picks another.
  std::optional<ExternalStorage> remote_;
  bool remoteChosen_ = false;
};

}  // namespace quillet

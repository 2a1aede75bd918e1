#pragma once

// The navigator's files page: the document browser beside the open
// document, starting in its folder. A tapped document opens in a read-only
// preview inside the page, whose menu goes back to the browser or opens the
// file; opening (from there or from an entry's menu) saves this document
// first and then replaces the editor with the other.

#include <application/views/navigator/navigator_sources.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>

class QVBoxLayout;

namespace quillet {

class FilesView;

class FilesNavigatorPage : public QWidget {
  Q_OBJECT

 public:
  FilesNavigatorPage(NavigatorSources sources, QWidget* parent = nullptr);

  // None while the preview shows.
  FilesView* files() const { return files_; }
  // The read-only editor of the previewed file; none while browsing.
  QWidget* preview() const { return previewPage_; }
  // Saves the open document, then opens this one in its place (with the
  // document already read, when given); a failed save is shown and opens
  // nothing.
  QCoro::Task<> open(AssetLocation location, std::any data = {});
  // Reads the file and shows it read-only; a file that is no document
  // (without its description) leaves the browser as it is.
  QCoro::Task<> showPreview(AssetLocation location);
  void closePreview();

 private:
  void rebuild();

  NavigatorSources sources_;
  QVBoxLayout* column_ = nullptr;
  FilesView* files_ = nullptr;
  QPointer<QWidget> previewPage_;
  // The connection browsed: the default one until the user picks another.
  std::optional<ExternalStorage> remote_;
  bool remoteChosen_ = false;
  struct Preview {
    NoteData document;
    AssetLocation location;
  };
  std::optional<Preview> preview_;
};

}  // namespace quillet

#pragma once

// A new document from a template, opened in the editor: the template's file
// name pattern names it, its metadata says where it goes, an initial area
// can be added to its first page, and with autosave its file is created at
// once in the connection's document store.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/area.h>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <optional>

namespace quillet {

class PageNavigator;
class QuilletFileSystem;

// Opens a route in place of the whole page stack (replace) or on top of it.
using RouteOpener = std::function<void(const QString& location, std::any extra, bool replace)>;
// The opener over a navigator; one that does nothing without a navigator.
RouteOpener routeOpener(PageNavigator* navigator);

struct NewDocumentOptions {
  // None: the default connection.
  std::optional<QString> remote;
  std::optional<Area> initialArea;
  bool autoSave = true;
};

// Where the editor's "new" route goes and with what.
struct NewDocumentRoute {
  // "/new" with the query parameters path, directory and remote, each only when set.
  QString location;
  // None without a template: the editor then starts from the default template.
  std::optional<NoteData> document;
};

// Makes the document (named by the template's pattern at `now`; a pattern
// that cannot be read names nothing and switches autosave off) and, with
// autosave and a name, creates its file. A failed creation is logged and
// the document opens unsaved in the template's directory.
QCoro::Task<NewDocumentRoute> prepareNewDocument(QuilletFileSystem& fileSystem, std::optional<NoteData> templ,
                                                 NewDocumentOptions options, QDateTime now);

}  // namespace quillet

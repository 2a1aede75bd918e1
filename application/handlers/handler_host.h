#pragma once

#include <application/bloc/document_state.h>
#include <application/bloc/ray_cast.h>
#include <application/handlers/context_menu_entry.h>
#include <application/models/transform.h>
#include <application/renderers/elements/table_hit_target.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <quillet_api/models/tool/tool.h>
#include <tov_sysapi/native/clipboard_manager.h>

#include <QColor>
#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;
class DocumentBloc;
class Handler;
class RendererBase;
class QuilletSettings;
class Scheduler;

// How long a temporary tool stays.
enum class TemporaryState { allowClick, removeAfterClick, removeAfterRelease };

// A file the user chose in a file dialog: its name and its bytes, and
// where it lies (empty when the dialog did not say).
struct PickedFile {
  QString name;
  QByteArray bytes;
  QString path = QString();
};
// What a file dialog asks for: its title, its name filters ("Images (*.png
// *.jpg)") and whether several files may be chosen.
struct FilePickRequest {
  QString title;
  QStringList nameFilters;
  bool multiple = false;
};
// A name the user types in a dialog. validate gives the error shown for a
// text, or none to accept it.
struct NameRequest {
  QString title;
  QString initial;
  // The confirming button's label; empty for the dialog's own.
  QString button;
  // The field's label; empty for the dialog's own.
  QString hint;
  std::function<std::optional<QString>(const QString&)> validate;
};

// A page the user may choose: the name shown and the key it is returned by.
struct PageChoice {
  QString label;
  QString key;
};

// The formats an area's export offers: SVG, a picture (PNG) and PDF.
enum class AreaExportFormat { svg, image, pdf };

// The editor's commands a handler's shortcuts forward to.
enum class ApplicationIntent { paste, selectAll, toggleFullScreen };

// What handlers read of the editor input holder, derived from its state and
// the settings.
struct HandlerInputState {
  // Two or more pointers are down and may move the camera.
  bool moveEnabled = false;
  // The pen-only setting when set, else the session's flag.
  bool effectivePenOnlyInput = false;
  // Mouse buttons of the current pointer input (2: the secondary alone).
  int buttons = 0;
};

// Everything of the open editor that handlers reach: the document bloc,
// the renderer and tool runtimes, the camera, the input and the settings.
// The editor controller implements it; tests use a small fake over real
// document states.
class HandlerHost {
 public:
  virtual ~HandlerHost() = default;

  // The bloc's state when it is being edited, else null.
  virtual DocumentLoadSuccessPtr state() const = 0;
  virtual void addDocumentEvent(DocumentEvent event) = 0;
  // Events that make one edit together: one undo step.
  virtual void addDocumentEvents(std::vector<DocumentEvent> events) {
    for (DocumentEvent& event : events) addDocumentEvent(std::move(event));
  }
  // Rebuilds foregrounds, option bar and, when allowed, bakes.
  virtual void refresh(bool allowBake) = 0;
  virtual void refreshForegrounds() = 0;
  // The tool runtime's throttled foreground rebuild.
  virtual void delayedRefreshForegrounds() = 0;
  virtual void delayedBake() = 0;
  virtual void cancelDelayedBake() = 0;
  virtual void refreshToolbar() = 0;
  // The active handler's edit under way changed (Handler::hasPendingEdit):
  // the document counts as unsaved and an autosave may follow, which
  // writes the edit first.
  virtual void pendingEditChanged() {}
  // Whether a document point lies in the current area (or no area is current).
  virtual bool isInBounds(QPointF documentPoint) const = 0;
  // The rectangle of the entered area, outside which nothing is drawn; none
  // when no area is entered.
  virtual std::optional<QRectF> placementArea() const { return std::nullopt; }
  virtual void updateCursor(std::optional<Qt::CursorShape> cursor) = 0;

  // The toggled handlers (grid, ruler) in the order they were toggled.
  virtual std::vector<const Handler*> toggleableHandlers() const = 0;
  // Installs a temporary handler for the record; `installed` receives it
  // once it is the editor's temporary handler, and never when it is not.
  virtual void changeTemporaryHandler(Tool tool, TemporaryState state, std::function<void(Handler&)> installed) = 0;
  void changeTemporaryHandler(Tool tool, TemporaryState state) { changeTemporaryHandler(std::move(tool), state, {}); }
  // Ends a temporary handler and returns to the active one; forced, also one
  // that waits for a release.
  virtual void resetTemporaryHandler(bool force) { (void)force; }
  // Runs an application command from the nearest place that handles it;
  // false when none does.
  virtual bool invokeIntent(ApplicationIntent intent) = 0;

  // The renderers of the current page that the runtime holds (the visible
  // layers', baked and live), in paint order.
  virtual std::vector<std::shared_ptr<RendererBase>> renderers() const { return {}; }
  // The system clipboard, one media type at a time; writing answers whether
  // the data got there.
  virtual bool writeClipboard(const QString& mimeType, const QByteArray& data) {
    (void)mimeType, (void)data;
    return false;
  }
  virtual std::optional<QByteArray> readClipboard(const QString& mimeType) const {
    (void)mimeType;
    return std::nullopt;
  }
  // Several forms of one copy together, the program's own first; true when
  // that one got there.
  virtual bool writeClipboardContents(const std::vector<ClipboardContent>& contents) {
    return !contents.empty() && writeClipboard(contents.front().type, contents.front().data);
  }
  // Draws the renderers within rect as pictures (PNG, SVG) for other
  // programs and adds them to the copy written, once drawn, while the
  // clipboard still holds that copy.
  virtual void offerClipboardPictures(std::vector<std::shared_ptr<RendererBase>> renderers, QRectF rect,
                                      std::vector<ClipboardContent> written) {
    (void)renderers, (void)rect, (void)written;
  }

  virtual CameraTransform camera() const = 0;
  virtual HandlerInputState inputState() const = 0;
  virtual const QuilletSettings& settings() const = 0;
  virtual Scheduler& scheduler() = 0;
  // A short floating message over the canvas.
  virtual void showMessage(const QString& text) = 0;
  // The texts of the editor's language; English unless the editor says.
  virtual const AppLocalizations& localizations() const;

  // The renderers a document polygon hits, in paint order; many candidates
  // are tested off the UI thread. None without an open document.
  virtual QCoro::Task<RendererList> rayCastPolygon(Polygon polygon, RayCastOptions options);
  // The view's locks (only the current collection or layer counts).
  virtual PersistentLockState viewLocks() const { return {}; }
  // The open document's bloc, for its history; none when it is closed.
  virtual DocumentBloc* documentBloc() const { return nullptr; }
  // The colour of one pixel of the page as drawn, background included, at a
  // document point; none when the page cannot be rendered.
  virtual QCoro::Task<std::optional<QColor>> pagePixel(QPointF point);
  // The text style sheet a label takes when its tool names none: the first
  // of the built-in pack, then of the user's packs; none without packs.
  virtual QCoro::Task<std::optional<TextStyleSheetItem>> defaultStyleSheet();
  // The active tool's handler, temporary handlers left out.
  virtual const Handler* activeHandler() const { return nullptr; }
  // The active tool's handler takes the elements of these ids, about to be
  // created, as its selection (Handler::selectWhenCreated).
  virtual void selectWhenCreated(const QSet<QString>& ids) { (void)ids; }
  // A context menu at a view point; an entry's action runs once it is
  // chosen, after the menu has closed. Without a view nothing is shown.
  virtual void showContextMenu(QPointF localPosition, ContextMenuEntries entries) {
    (void)localPosition, (void)entries;
  }
  // The property panel shows these renderers (the first one toggles it).
  virtual void showProperties(const std::vector<std::shared_ptr<RendererBase>>& renderers) { (void)renderers; }
  // Asks the user for files and calls back with them, never after the
  // editor is gone and never for a dismissed dialog. A file that cannot be
  // read is reported, not given. Without a dialog the user is told so.
  virtual void pickFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done);
  // The property card shows the panel of that part of the table (one of the
  // runtime's renderers).
  virtual void showTableProperties(std::shared_ptr<RendererBase> table, TableSelectionTarget target) {
    (void)table, (void)target;
  }
  // Whether the card shows a table's panel (of a part or of whole tables).
  virtual bool showsTableProperties() const { return false; }
  // Closes the panel of tables the card shows; any other panel stays.
  virtual void closeTableProperties() {}
  // The card shows the panel of that tool of the tool bar.
  virtual void showToolProperties(const Tool& tool) { (void)tool; }
  // The bloc's present state of any kind (a presentation included).
  virtual DocumentStatePtr documentState() const { return state(); }
  // Puts the camera where a presentation track says (rotation in radians);
  // a value the track has no key for stays as it is.
  virtual void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                          std::optional<double> rotation) {
    (void)position, (void)zoom, (void)rotation;
  }
  // The logical size of the canvas on screen; empty where there is none.
  virtual QSizeF viewportSize() const { return {}; }
  // The window's full-screen state, where the editor has a window.
  virtual bool isFullScreen() const { return false; }
  virtual void setFullScreen(bool fullScreen) { (void)fullScreen; }
  // Asks for a name; none when the user cancels. Without a view the
  // proposed name is taken when it is valid.
  virtual QCoro::Task<std::optional<QString>> askName(NameRequest request);
  // The keys of the pages the user chooses, none chosen at first; none when
  // cancelled or without a place to ask.
  virtual QCoro::Task<std::optional<QStringList>> choosePages(std::vector<PageChoice> pages);
  // The index of the label the user picks from a list under that title;
  // none when cancelled or without a place to ask.
  virtual QCoro::Task<std::optional<int>> chooseOne(QString title, QStringList labels);
  // Runs the import of that kind into the open document (files, a photo
  // or SVG text asked from the user, then placed at the position, or by
  // the user when none). Without an import service the user is told so.
  virtual void runImportWizard(ImportType type, bool advanced, std::optional<QPointF> position);
  // Saves the data an image, SVG or Markdown element holds as a file of its
  // own. Without an export service the user is told so.
  virtual void exportElement(const PadElement& element);
  // Opens the export dialog with one item of these options on the current
  // page. Without a dialog the user is told so.
  virtual void showExportDialog(const ExportOptions& options);
  // Stores the elements as a component of a pack the user picks, moved so
  // that the rectangle's centre is the origin, with a thumbnail of the
  // rectangle. Without a place to ask the user is told so.
  virtual void addToPack(std::vector<PadElement> elements, QRectF rect);
  // Opens the export dialog in that format with the area as its one item.
  // Without a dialog the user is told so.
  virtual void showAreaExport(const Area& area, AreaExportFormat format);
  // Opens the dialog that puts these elements of the current page onto
  // another layer or a new one. Without a dialog the user is told so.
  virtual void showMoveToLayer(QStringList elements);
  // Opens the collections dialog. Without a dialog the user is told so.
  virtual void showCollections();
  // The property card shows the area's panel; when it shows that area
  // already, the selection is cleared.
  virtual void showAreaProperties(const Area& area) { (void)area; }
  // Plain text to the clipboard, as a user copies it.
  virtual void copyText(const QString& text) { writeClipboard(QStringLiteral("text/plain"), text.toUtf8()); }
};

}  // namespace quillet

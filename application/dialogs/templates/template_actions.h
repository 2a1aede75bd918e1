#pragma once

// What the template dialog does to stored templates and to the open document
// with a template: apply its areas or backgrounds, give it the document's
// tools, rename, duplicate and export it. The widgets of the dialog call
// these; they hold no widget state of their own.

#include <application/services/quillet_file_system.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system_api/entity/file_system_entity.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace quillet {

class DocumentBloc;

using TemplateStore = QuilletFileSystem::NoteDataSystem;
using TemplateFile = FileSystemFile<NoteData>;

// The template's first page; none without one or when it cannot be read.
std::optional<DocumentPage> templateFirstPage(const NoteData& templ);

// One event with an area preset per page name and area of the template's
// first page (page-major order, unnamed, quality 1); none without areas.
std::optional<AreasCreated> templateAreasEvent(const NoteData& templ, const QStringList& pages);

// The events that give each page the backgrounds of the template's first
// page: first the template's bytes of every asset they refer to, then one
// backgrounds event per page. Only entries of the archive's image, texture
// and PDF folders travel (no "..", no empty segment, no absolute path), so a
// crafted template can never write its info, a page or its metadata over
// those of the open document; a source with a scheme (a data: URI) is
// self-contained and sends no asset.
std::vector<DocumentEvent> templateBackgroundEvents(const NoteData& templ, const QStringList& pages);

// The events above, added to the bloc while it edits a document.
void applyTemplateAreasToPages(DocumentBloc& bloc, const NoteData& templ, const QStringList& pages);
void applyTemplateBackgroundsToPages(DocumentBloc& bloc, const NoteData& templ, const QStringList& pages);

// Gives each template the tool bar of the open document, keeping its own
// export presets and extra data; a template without an info entry is left
// as it is. Nothing unless the bloc edits a document.
QCoro::Task<> overrideTemplateTools(std::shared_ptr<TemplateStore> store, DocumentBloc* bloc,
                                    std::vector<TemplateFile> files);

// Stores the template under the new name (the first free key from it, with
// its metadata name set to it), then deletes the old key: a name the store
// refuses leaves the template where it was. False when the name is the key.
QCoro::Task<bool> renameTemplate(std::shared_ptr<TemplateStore> store, TemplateFile file, QString name);

// The ZIP entries of an export: each template's archive (or text form) under
// its key's base name with ".qlet" (".tqlet"), made unique with a counter
// where two templates share a base name.
std::vector<std::pair<QString, QByteArray>> templateExportEntries(const std::vector<TemplateFile>& files,
                                                                  bool textBased);

// The boundary of a template action: an error (of the store, mostly) is
// logged and told as "Error: <reason>" over the context; it never leaves.
// Completes with whether the action completed.
QCoro::Task<bool> guardTemplateAction(QString what, QCoro::Task<> action, QWidget* context);
// The same, started now and left running.
void runTemplateAction(QString what, QCoro::Task<> action, QWidget* context);

}  // namespace quillet

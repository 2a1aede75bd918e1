/*
 * Turns a template's first page into events for the open document, and runs the store operations
 * behind the template dialog. The event builders only read the template; the two apply functions
 * add the result to the bloc, and only while it is editing. The store operations are coroutines
 * that let errors through, which guardTemplateAction() catches, logs and shows, so callers are
 * expected to wrap them in it or in runTemplateAction().
 */
#include <application/dialogs/templates/template_actions.h>

#include <application/bloc/document_bloc.h>
#include <application/api/save/export_helpers.h>
#include <application/bloc/document_state.h>
#include <application/i18n/app_localizations.h>
#include <application/services/export/batch_export.h>
#include <async_state/core/failure.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/protocol/asset_update_fields.h>
#include <material_vireo/widgets/snack_bar.h>
#include <application/services/typed_file_systems.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <set>

namespace quillet {

namespace {

// A source that names an entry of the template's own archive, by the rule
// the bloc applies to every asset it takes.
bool isTemplateAsset(const QString& source) {
  // A data: URI has a scheme and is turned down here; a plain relative path goes on to the entry
  // rule.
  const QUrl url(source, QUrl::StrictMode);
  if (!url.isValid() || !url.scheme().isEmpty()) return false;
  return isAssetEntryPath(source);
}

}  // namespace

std::optional<DocumentPage> templateFirstPage(const NoteData& templ) {
  try {
    return templ.getFirstPage();
  } catch (...) {
    // A template whose first page cannot be read has nothing to give.
    return std::nullopt;
  }
}

std::optional<AreasCreated> templateAreasEvent(const NoteData& templ, const QStringList& pages) {
  const std::optional<DocumentPage> page = templateFirstPage(templ);
  if (!page || page->areas().empty()) return std::nullopt;
  std::vector<AreaPreset> presets;
  // Pages outside, areas inside: pages A and B with areas x and y give A/x, A/y, B/x, B/y.
  for (const QString& name : pages) {
    for (const Area& area : page->areas())
      presets.push_back(AreaPreset({.page = name, .name = QString(), .quality = 1, .area = area}));
  }
  // An empty page list ends here, so no event without presets is sent.
  if (presets.empty()) return std::nullopt;
  return AreasCreated({.areas = List<AreaPreset>(std::move(presets))});
}

std::vector<DocumentEvent> templateBackgroundEvents(const NoteData& templ, const QStringList& pages) {
  const std::optional<DocumentPage> page = templateFirstPage(templ);
  if (!page) return {};
  std::vector<DocumentEvent> events;
  // Each source once, in the order first met, so an asset used by several backgrounds is sent a
  // single time.
  QStringList sources;
  for (const Background& background : page->backgrounds())
    for (const QString& source : background.sources())
      if (!sources.contains(source)) sources.push_back(source);
  for (const QString& source : sources) {
    // Skipping a source drops only its asset event; the backgrounds below are still sent as they
    // are.
    if (!isTemplateAsset(source)) continue;
    const std::optional<QByteArray> bytes = templ.getAsset(source);
    if (!bytes) continue;
    events.emplace_back(AssetUpdated({.path = source, .data = *bytes}));
  }
  for (const QString& name : pages)
    events.emplace_back(DocumentBackgroundsChanged({.backgrounds = page->backgrounds(), .pageName = name}));
  return events;
}

void applyTemplateAreasToPages(DocumentBloc& bloc, const NoteData& templ, const QStringList& pages) {
  if (!asEditing(bloc.state())) return;
  if (std::optional<AreasCreated> event = templateAreasEvent(templ, pages)) bloc.add(std::move(*event));
}

void applyTemplateBackgroundsToPages(DocumentBloc& bloc, const NoteData& templ, const QStringList& pages) {
  if (!asEditing(bloc.state())) return;
  for (DocumentEvent& event : templateBackgroundEvents(templ, pages)) bloc.add(std::move(event));
}

QCoro::Task<> overrideTemplateTools(std::shared_ptr<TemplateStore> store, DocumentBloc* bloc,
                                    std::vector<TemplateFile> files) {
  const DocumentLoaded* loaded = bloc ? asLoaded(bloc->state()) : nullptr;
  if (!loaded || !store) co_return;
  // Copied before the first suspension: the loaded state belongs to the bloc and may be replaced
  // while a file is being written.
  const List<Tool> tools = loaded->info().tools();
  for (const TemplateFile& file : files) {
    if (!file.data()) continue;
    const std::optional<DocumentInfo> info = file.data()->getInfo();
    if (!info) continue;
    const NoteData changed = file.data()->setInfo(info->withTools(tools));
    // Files are written one after another. An error leaves the loop, so the earlier files keep
    // their new tools and the later ones stay untouched.
    auto writing = store->updateFile(file.location().path(), changed);
    co_await writing;
  }
}

QCoro::Task<bool> renameTemplate(std::shared_ptr<TemplateStore> store, TemplateFile file, QString name) {
  if (!store || !file.data() || name == file.pathWithoutLeadingSlash()) co_return false;
  // Stored first: should the store refuse the new key, the old one is still there.
  auto creating = store->createFile(name, file.data()->setName(name));
  co_await creating;
  auto deleting = store->deleteFile(file.location().path());
  co_await deleting;
  co_return true;
}

std::vector<std::pair<QString, QByteArray>> templateExportEntries(const std::vector<TemplateFile>& files,
                                                                  bool textBased) {
  const QString extension = textBased ? QStringLiteral("tqlet") : QStringLiteral("qlet");
  std::vector<std::pair<QString, QByteArray>> entries;
  // Lives across the whole loop, so each new name is checked against those already given out.
  std::set<QString> used;
  for (const TemplateFile& file : files) {
    // A file without data gets no entry, so the result can be shorter than the input.
    if (!file.data()) continue;
    const QByteArray bytes = textBased ? exportAsTextBytes(*file.data()) : file.data()->exportAsBytes();
    const QString base = sanitizeExportFileName(file.location().fileNameWithoutExtension(), int(extension.size()) + 8);
    entries.emplace_back(uniqueFileName(base, extension, used), bytes);
  }
  return entries;
}

QCoro::Task<bool> guardTemplateAction(QString what, QCoro::Task<> action, QWidget* context) {
  // The widget may be destroyed while the action is suspended; then the error is logged but not
  // shown.
  QPointer<QWidget> shown(context);
  std::exception_ptr error;
  try {
    // The task has already run up to its first suspension when it arrives here; an error from that
    // part is rethrown by this await as well.
    co_await action;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return true;
  handleFailure(what, error, FailurePolicy::LogOnly);
  // A cancellation shows no message, yet the result is still false because the action did not
  // complete.
  if (shown && !isCancellation(error))
    showSnackBar(shown, AppLocalizations::of(shown.data()).error() + QStringLiteral(": ") + describeException(error));
  co_return false;
}

void runTemplateAction(QString what, QCoro::Task<> action, QWidget* context) {
  // Eager: it runs on after its task object goes.
  guardTemplateAction(std::move(what), std::move(action), context);
}

}  // namespace quillet

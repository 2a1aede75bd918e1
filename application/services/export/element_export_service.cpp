/*
 * Turns a Markdown, image or SVG element of the open document into the bytes, media type and
 * extension of a file, and hands them to the platform's export. An export reads the bloc's current
 * state first, so nothing is offered for saving unless a document is being edited and the element
 * yields data.
 */
#include <application/services/export/element_export_service.h>

#include <application/bloc/document_bloc.h>
#include <application/helpers/element_data.h>
#include <application/i18n/app_localizations.h>
#include <application/models/element_file_kind.h>
#include <quillet_api/helpers/image_type.h>
#include <tov_sysapi/api/export_file.h>

#include <QWidget>

namespace quillet {

bool ExportService::isExportable(const PadElement& element) { return elementFileKind(element).has_value(); }

std::optional<ElementFile> ExportService::getData(const PadElement& element) const {
  return bloc_ ? getData(element, bloc_->state()) : std::nullopt;
}

// Markdown carries its text itself; the other kinds name a source that is looked up in the
// document's data.
std::optional<ElementFile> ExportService::getData(const PadElement& element, const DocumentStatePtr& state) {
  const std::optional<ElementFileKind> kind = elementFileKind(element);
  const DocumentLoadSuccessPtr editing = asEditing(state);
  if (!kind || !editing) return std::nullopt;
  if (const auto* markdown = element.as<MarkdownElement>())
    return ElementFile{markdown->text().toUtf8(), kind->mimeType, kind->extension};
  // Whatever is neither Markdown nor an image is dereferenced as an SVG here, so a further kind
  // from elementFileKind needs its own branch before this line.
  const QString source = element.is<ImageElement>() ? element.as<ImageElement>()->source()
                                                    : element.as<SvgElement>()->source();
  std::optional<QByteArray> bytes = getDataFromSource(editing->data(), source);
  if (!bytes) return std::nullopt;
  ElementFile file{std::move(*bytes), kind->mimeType, kind->extension};
  // The bytes are saved as stored; the name follows what they are, so a
  // JPEG picture is not proposed as a .png file.
  if (element.is<ImageElement>()) {
    const QString extension = imageExtension(file.bytes);
    // Bytes of no recognised image type keep the extension and media type of the element's kind.
    if (!extension.isEmpty()) {
      file.extension = extension;
      file.mimeType = mediaTypeOfBytes(file.bytes);
    }
  }
  return file;
}

// The element is taken by value, so the suspended coroutine does not depend on the caller's copy.
QCoro::Task<bool> ExportService::exportElement(PadElement element) {
  const std::optional<ElementFile> file = getData(element);
  if (!file) co_return false;
  const QString label = context_ ? AppLocalizations::of(context_).export_() : AppLocalizations::english().export_();
  auto saving = exportFileSaved({.bytes = file->bytes,
                                 .fileName = QStringLiteral("output"),
                                 .title = label,
                                 .mimeType = file->mimeType,
                                 .uti = QString(),
                                 .fileExtension = file->extension,
                                 .share = false},
                                messenger_);
  co_return co_await saving;
}

}  // namespace quillet

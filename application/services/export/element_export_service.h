#pragma once

// Saves the data one element holds as a file of its own: the picture of an
// image element (named by its real format), the text of an SVG element,
// the text of a Markdown element.

#include <quillet_api/models/element/pad_element.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace quillet {

class DocumentBloc;
class DocumentState;
class PlatformMessenger;

struct ElementFile {
  QByteArray bytes;
  QString mimeType;
  QString extension;
};

class ExportService {
 public:
  ExportService(QWidget* context, DocumentBloc* bloc, PlatformMessenger* messenger = nullptr)
      : context_(context), bloc_(bloc), messenger_(messenger) {}

  static bool isExportable(const PadElement& element);
  // None while no document is edited (loading, failed, presenting) and
  // when the element's source names nothing the document holds.
  std::optional<ElementFile> getData(const PadElement& element) const;
  static std::optional<ElementFile> getData(const PadElement& element, const std::shared_ptr<const DocumentState>& state);
  // The save dialog with the file "output" and its extension; nothing for
  // an element without data. True when a file was written.
  QCoro::Task<bool> exportElement(PadElement element);

 private:
  QWidget* context_;
  DocumentBloc* bloc_;
  PlatformMessenger* messenger_;
};

}  // namespace quillet

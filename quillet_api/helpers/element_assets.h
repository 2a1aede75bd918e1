#pragma once

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>

#include <record_kit/core/list.h>
#include <record_kit/core/map.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace quillet {

// Every entry of the asset folders (images, textures, PDF files) by its full
// path, in folder order, leaving out entries that cannot be read.
Map<QByteArray> getAllAssets(const NoteData& note);

struct ImportAssetsOptions {
  // Source → the source that replaced it. Updated in place, so a caller that
  // imports in several steps stores each content once.
  QHash<QString, QString>* alreadyImported = nullptr;
  // The bytes of "asset:" sources, by their exact text.
  const QHash<QString, QByteArray>* assets = nullptr;
  // Not called here; callers that invalidate their caches pass it along.
  std::function<void()> onInvalidate;
};

struct ImportAssetsResult {
  NoteData document;
  List<PadElement> elements;
};

// Moves the embedded data of image, SVG and PDF elements (data URIs, and
// "asset:" sources found in options.assets) into the document's archive,
// content-addressed, and points the elements at the stored entries: images
// under their real format's extension, SVG as ".svg" in the images folder,
// PDF in the PDF folder. Other sources stay as they are; "file:" sources are
// never read from the disk. Elements without an id get a new one.
ImportAssetsResult importAssets(const NoteData& document, const List<PadElement>& elements,
                                const ImportAssetsOptions& options = {});

}  // namespace quillet

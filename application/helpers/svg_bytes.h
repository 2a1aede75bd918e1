#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

class NoteData;

// SVG file bytes as normalised SVG text: strict UTF-8, then the style sheets
// turned into plain attributes by the application's one shared normaliser
// (each warning logged). Throws std::invalid_argument on bytes that are not
// UTF-8 and on text that is not SVG.
QString normalizeSvgBytes(const QByteArray& bytes);

// What every SVG goes through before the SVG library sees it: references to
// anything but the document's own assets dropped (those inlined from the
// document), then normalised. Throws std::invalid_argument when the bytes
// are not SVG.
QByteArray prepareSvgForRendering(const QByteArray& bytes, const NoteData& document);

}  // namespace quillet

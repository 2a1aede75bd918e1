#pragma once

#include <application/widgets/paint/texture_paint_field.h>

#include <functional>

namespace quillet {

class DocumentBloc;
class UserMessages;

// The texture paint field's import in the open document: one image or SVG
// file picked, stored as a texture asset (named after its content) through
// the bloc, its path handed back. Nothing happens without a loaded document;
// a file that cannot be read is reported.
std::function<void(PaintKind, QWidget*, std::function<void(QString)>)> documentTextureImporter(
    std::function<DocumentBloc*()> bloc, UserMessages* messages);

}  // namespace quillet

#pragma once

// Storing the elements of a rectangle (an area's) as a component of a pack.

#include <application/bloc/document_state.h>
#include <application/dialogs/packs/pack_section_views.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/pack/quillet_component.h>

#include <QRectF>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QWidget;

namespace quillet {

class RendererCubit;

// The thumbnail is the rectangle rendered 640 pixels wide without
// background (none for an empty rectangle or when the render gives
// nothing); the elements are moved so that the rectangle's centre is the
// origin.
QCoro::Task<QuilletComponent> makeComponent(DocumentLoadSuccessPtr state, RendererCubit* renderer,
                                            std::vector<PadElement> elements, QRectF rect);

// Asks for a pack of the default connection (or a new one) and a name, asks
// before replacing a component of that name, and stores the component
// there. Only for a document being edited; every failure is shown over
// the parent.
QCoro::Task<> addToPack(QWidget* parent, PackEditorContext context, RendererCubit* renderer,
                        std::vector<PadElement> elements, QRectF rect);

}  // namespace quillet

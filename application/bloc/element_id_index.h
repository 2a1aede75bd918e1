#pragma once

#include <quillet_api/models/page/document_page.h>

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// The ids the layers of a page hold, kept from one creation to the next: a
// layer whose content is the one seen last is not read again, and the
// layer a creation appended to keeps its ids with the new ones added. A
// page of 100,000 strokes is read once, not again for every new stroke.
class ElementIdIndex {
 public:
  // The first id of `elements` that repeats among them or that the page holds.
  std::optional<QString> clash(const DocumentPage& page, const List<PadElement>& elements);
  // `after` is `before` with `added` at its end.
  void appended(const List<PadElement>& before, const List<PadElement>& after, const List<PadElement>& added);

 private:
  // A layer's ids: those of the content the index read, shared between the
  // versions made from it, and those added since. The version before an
  // append stays known, so an undo finds it again.
  struct Layer {
    List<PadElement> content;
    std::shared_ptr<const QSet<QString>> read;
    QSet<QString> added;
    bool holds(const QString& id) const { return added.contains(id) || read->contains(id); }
  };
  const Layer& layerOf(const List<PadElement>& content);
  void keep(Layer layer);

  // The layers seen last, newest at the end; a few, as a page has few.
  std::vector<Layer> layers_;
};

}  // namespace quillet

#include <pdf_inspector/pdf_page_forms.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <memory>
#include <stdexcept>

namespace quillet {

namespace {

// The form's own matrix followed by the one that fits what it draws into
// the unit square, where an image is drawn: the form then stands exactly
// where the stand-in image stood.
QPDFObjectHandle::Matrix fittedToUnitSquare(QPDFObjectHandle formStream) {
  QPDFObjectHandle form = formStream.getDict();
  QPDFObjectHandle::Matrix own(1, 0, 0, 1, 0, 0);
  if (form.getKey("/Matrix").isMatrix()) own = form.getKey("/Matrix").getArrayAsMatrix();
  const QPDFObjectHandle::Rectangle box = form.getKey("/BBox").getArrayAsRectangle();
  const QPDFObjectHandle::Rectangle drawn = QPDFMatrix(own).transformRectangle(box);
  const double w = drawn.urx - drawn.llx, h = drawn.ury - drawn.lly;
  if (!(w > 0) || !(h > 0)) throw std::runtime_error("a placed PDF page has no area");
  const double sa = 1 / w, sd = 1 / h, se = -drawn.llx / w, sf = -drawn.lly / h;
  return {sa * own.a, sd * own.b, sa * own.c, sd * own.d, sa * own.e + se, sd * own.f + sf};
}

}  // namespace

std::string placePdfPageForms(const std::string& target, const std::vector<PdfPageForm>& forms) {
  if (forms.empty()) return target;
  try {
    QPDF written;
    written.setSuppressWarnings(true);
    written.processMemoryFile("export", target.data(), target.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(written).getAllPages();
    // One reading of each source for the whole file: its copied objects are
    // then shared by every page that shows it.
    std::map<const char*, std::unique_ptr<QPDF>> sources;
    for (const PdfPageForm& form : forms) {
      if (form.targetPage < 0 || std::size_t(form.targetPage) >= pages.size()) continue;
      auto& source = sources[form.source];
      if (!source) {
        source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        source->processMemoryFile("placed", form.source, form.sourceSize);
      }
      std::vector<QPDFPageObjectHelper> sourcePages = QPDFPageDocumentHelper(*source).getAllPages();
      if (form.sourcePage < 0 || std::size_t(form.sourcePage) >= sourcePages.size()) continue;
      QPDFPageObjectHelper& page = pages[std::size_t(form.targetPage)];
      QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
      if (!xobjects.isDictionary()) continue;
      for (auto& [name, image] : page.getImages()) {
        QPDFObjectHandle dict = image.getDict();
        if (!dict.getKey("/Width").isInteger() || dict.getKey("/Width").getIntValue() != form.markerWidth ||
            !dict.getKey("/Height").isInteger() || dict.getKey("/Height").getIntValue() != form.markerHeight)
          continue;
        QPDFObjectHandle placed =
            written.copyForeignObject(sourcePages[std::size_t(form.sourcePage)].getFormXObjectForPage());
        // The copy is the written file's own; its matrix is set here only.
        placed.getDict().replaceKey("/Matrix", QPDFObjectHandle::newFromMatrix(fittedToUnitSquare(placed)));
        xobjects.replaceKey(name, placed);
        break;
      }
    }
    QPDFWriter writer(written);
    writer.setOutputMemory();
    writer.setCompressStreams(true);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Could not place the PDF pages: ") + error.what());
  }
}

}  // namespace quillet

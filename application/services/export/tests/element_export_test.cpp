// What the elements menu's Export saves of one element.

#include <application/bloc/document_state.h>
#include <application/services/export/element_export_service.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/document/note_data.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Three of the four arguments are null, so getData has to get by with the note data and the page
// name alone.
DocumentLoadSuccessPtr editing(const NoteData& data) {
  return DocumentLoadSuccess::create(nullptr, nullptr, nullptr, {.data = data, .pageName = "1.Page"});
}

TEST(ElementExportTest, TheElementsOwnBytesAreSavedUnderTheirRealFormat) {
  // Neither array is a whole picture: a header followed by the text "rest", so no expectation
  // below can depend on decoding an image.
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + "rest";
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "rest";
  // The path has to match the element's source below letter for letter, because the asset is
  // looked up by it.
  const NoteData data = NoteData().setAsset("QLET/images/p.jpg", jpeg);
  const DocumentStatePtr state = editing(data);

  // A JPEG picture is proposed as .jpg, not as output.png.
  const auto stored = ExportService::getData(
      ImageElement({.id = QString("i"), .source = "QLET/images/p.jpg", .width = 1, .height = 1}), state);
  // ASSERT rather than EXPECT, since the next lines dereference the optional and must not run when
  // it is empty.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bytes, jpeg);
  EXPECT_EQ(stored->extension, "jpg");
  EXPECT_EQ(stored->mimeType, "image/jpeg");

  // Here the bytes travel in the source itself, so the state holds no asset for them; the decoded
  // bytes are expected, not the base64 text.
  const auto inline_ = ExportService::getData(
      ImageElement({.id = QString("u"), .source = makeBase64DataUri(png, "image/png"), .width = 1, .height = 1}), state);
  ASSERT_TRUE(inline_);
  EXPECT_EQ(inline_->bytes, png);
  EXPECT_EQ(inline_->extension, "png");

  const auto svg = ExportService::getData(
      SvgElement({.source = makeBase64DataUri("<svg/>", "image/svg+xml"), .width = 1, .height = 1}), state);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->extension, "svg");
  const auto markdown = ExportService::getData(MarkdownElement({.id = "md", .text = "# Heading"}), state);
  ASSERT_TRUE(markdown);
  EXPECT_EQ(markdown->bytes, "# Heading");
  EXPECT_EQ(markdown->extension, "md");

  // A missing asset, no edited document, or an element without data: nothing.
  EXPECT_FALSE(ExportService::getData(
      ImageElement({.id = QString("m"), .source = "QLET/images/none.png", .width = 1, .height = 1}), state));
  // Without a state even a Markdown element gives nothing, although its text lies in the element.
  EXPECT_FALSE(ExportService::getData(MarkdownElement({.id = "md", .text = "x"}), nullptr));
  EXPECT_FALSE(ExportService::isExportable(PenElement({.id = QString("s")})));
  EXPECT_TRUE(ExportService::isExportable(MarkdownElement({.id = "md", .text = "x"})));
}

}  // namespace
}  // namespace quillet

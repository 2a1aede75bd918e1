#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillet {

// A page of another PDF drawn on a page of the written one in place of a
// stand-in image: the image, met by its size (unique on its page), is
// replaced by the page as a form object, so the page keeps its vectors and
// text and shows exactly where and how the stand-in was drawn (its
// transformation and clip). Everything below and above it stays in order.
struct PdfPageForm {
  // The page of the written file (0-based) that draws the stand-in.
  int targetPage = 0;
  // The placed PDF, checked before (it is parsed here, in this process),
  // which must stay alive through the call.
  const char* source = nullptr;
  std::size_t sourceSize = 0;
  int sourcePage = 0;
  int markerWidth = 0;
  int markerHeight = 0;
};

// The file with each form put in place; a form whose stand-in or page is
// not found is left out (its stand-in stays). Pages taken from one source
// share what they have in common (fonts, pictures). Throws
// std::runtime_error when a file cannot be read or written.
std::string placePdfPageForms(const std::string& target, const std::vector<PdfPageForm>& forms);

}  // namespace quillet

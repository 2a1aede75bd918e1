#pragma once

// What a PDF file makes a renderer do, measured before any renderer sees
// it: the page tree walked without trusting it (loops, depth, count), and
// for each page the bytes its streams decode to, each form counted as often
// as the page draws it, and the pixels of its images. A file beyond the
// limits is refused; so is one that cannot be parsed.
//
// Standard C++17 only: qpdf, which does the parsing, stays in the source
// (its headers do not compile as C++20 with every compiler of the tree).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

struct PdfInspectionLimits {
  int maxPages = 10000;
  // Balanced trees of real files are a handful of levels deep; the renderer
  // walks deeper ones again for every page it looks up.
  int maxPageTreeDepth = 64;
  // One stream decoded whole, as the renderer decodes it.
  std::uint64_t maxStreamBytes = std::uint64_t(256) << 20;
  // An object stream or a cross-reference stream: decoded whole as soon as
  // one object in it is read.
  std::uint64_t maxObjectStreamBytes = std::uint64_t(64) << 20;
  // What one page has the renderer decode and parse: its content, each form
  // as often as it is drawn, fonts, patterns and annotation appearances.
  // Parsed drawing operators take some 25 times their text (32 MiB drew in
  // about 0.9 GB and 3 s).
  std::uint64_t maxPageContentBytes = std::uint64_t(32) << 20;
  // The pixels of one page's images at four bytes each (a letter-sized page
  // scanned at 1200 dpi is some 540 MB).
  std::uint64_t maxPageImageBytes = std::uint64_t(1) << 30;
  // The problems the parser reports and mends while it reads (a dictionary
  // left open, a stray word). A file with a flaw has a handful; one beyond
  // this is damaged throughout, and each report cost the parser another
  // pass over what follows it.
  std::uint64_t maxProblems = 50000;
};

enum class PdfVerdict { readable, damaged, passwordProtected, tooLarge };

struct PdfInspection {
  PdfVerdict verdict = PdfVerdict::damaged;
  int pages = 0;
  // Why it was refused, for the log.
  std::string problem;
};

// Never throws: every failure, an exhausted memory included, is a verdict.
PdfInspection inspectPdf(std::string_view bytes, const PdfInspectionLimits& limits = {});

// The one line the checking program prints, and its reading; none for a line
// that is no inspection.
std::string inspectionLine(const PdfInspection& inspection);
std::optional<PdfInspection> readInspectionLine(std::string_view line);

}  // namespace quillet

#pragma once

// PDF files written object by object, for the tests of every road a PDF
// takes into the program: the three kinds of file that once froze or ended
// it (a content stream that inflates to a gigabyte, a page tree that loops,
// a page tree 5,000 levels deep) and the ordinary and borderline files
// beside them. Standard library and zlib only, so that every test program
// and the fuzz target's seed writer can use it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet::test_support {

inline std::string deflated(const std::string& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(size);
  return out;
}

// The deflated form of `size` copies of one byte, made a megabyte at a time
// (a gigabyte takes a few seconds) and kept for the next call.
inline std::string deflatedRun(std::uint64_t size, char byte) {
  static std::map<std::pair<std::uint64_t, char>, std::string> made;
  if (const auto found = made.find({size, byte}); found != made.end()) return found->second;
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflate failed");
  const std::string chunk(std::size_t(1) << 20, byte);
  std::string out;
  std::vector<unsigned char> buffer(std::size_t(1) << 16);
  std::uint64_t left = size;
  for (;;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  made.emplace(std::pair{size, byte}, out);
  return out;
}

// A stream object's body: its dictionary entries (without the length) and its data.
inline std::string pdfStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A PDF of the given object bodies, numbered from 1, the first the catalogue.
// Packed, every object that is not a stream goes into one compressed object
// stream, found through a compressed cross-reference stream, as modern
// writers do; the files stay small enough for a fuzzer's seeds.
inline std::string pdfFile(const std::vector<std::string>& objects, bool packed = false) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const int count = int(objects.size());
  const auto isStream = [&](int i) { return objects[std::size_t(i)].find("\nstream\n") != std::string::npos; };
  std::vector<std::uint64_t> offsets(std::size_t(count + 3), 0);
  std::vector<int> packedIndex(std::size_t(count), -1);
  const auto write = [&](int number, const std::string& body) {
    offsets[std::size_t(number)] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  if (!packed) {
    for (int i = 0; i < count; ++i) write(i + 1, objects[std::size_t(i)]);
    const std::uint64_t xref = out.size();
    out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (int i = 1; i <= count; ++i) {
      std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets[std::size_t(i)]));
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
  }
  std::string header, bodies;
  int inStream = 0;
  for (int i = 0; i < count; ++i) {
    if (isStream(i)) {
      write(i + 1, objects[std::size_t(i)]);
      continue;
    }
    header += std::to_string(i + 1) + " " + std::to_string(bodies.size()) + " ";
    bodies += objects[std::size_t(i)] + "\n";
    packedIndex[std::size_t(i)] = inStream++;
  }
  const int objectStream = count + 1, xrefStream = count + 2;
  write(objectStream, pdfStream("/Type /ObjStm /N " + std::to_string(inStream) + " /First " +
                                    std::to_string(header.size()) + " /Filter /FlateDecode",
                                deflated(header + bodies)));
  offsets[std::size_t(xrefStream)] = out.size();
  // Rows of a type byte, a four-byte field and a two-byte field.
  std::string rows;
  const auto row = [&rows](int type, std::uint64_t field, int index) {
    rows += char(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += char((field >> shift) & 0xFF);
    rows += char((index >> 8) & 0xFF);
    rows += char(index & 0xFF);
  };
  row(0, 0, 0xFFFF);
  for (int i = 0; i < count; ++i) {
    if (packedIndex[std::size_t(i)] >= 0)
      row(2, std::uint64_t(objectStream), packedIndex[std::size_t(i)]);
    else
      row(1, offsets[std::size_t(i + 1)], 0);
  }
  row(1, offsets[std::size_t(objectStream)], 0);
  row(1, offsets[std::size_t(xrefStream)], 0);
  out += std::to_string(xrefStream) + " 0 obj\n" +
         pdfStream("/Type /XRef /Size " + std::to_string(count + 3) + " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode",
                   deflated(rows)) +
         "\nendobj\nstartxref\n" + std::to_string(offsets[std::size_t(xrefStream)]) + "\n%%EOF\n";
  return out;
}

inline const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// One letter-sized page for each content stream given (object 3 on).
inline std::string pdfOfPages(const std::vector<std::string>& contents, bool packed = false) {
  std::vector<std::string> objects{kCatalog, ""};
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const int page = 3 + int(2 * i);
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                      " 0 R >>");
    objects.push_back(pdfStream("/Filter /FlateDecode", deflated(contents[i])));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return pdfFile(objects, packed);
}

// One page whose content stream inflates to `inflated` bytes of blanks,
// deflated once (about a thousandth of the size: a megabyte for a gigabyte)
// or twice (a few kilobytes).
inline std::string flateBombPdf(std::uint64_t inflated = std::uint64_t(1) << 30, int layers = 1) {
  std::string data = deflatedRun(inflated, ' ');
  std::string filters = "/FlateDecode";
  for (int layer = 1; layer < layers; ++layer) {
    data = deflated(data);
    filters += " /FlateDecode";
  }
  const std::string filter = "/Filter [" + filters + "]";
  return pdfFile({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", pdfStream(filter, data)});
}

// A page tree whose second node names the first as its child.
inline std::string loopingKidsPdf() {
  return pdfFile({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
}

// A chain of `depth` page-tree nodes above one page.
inline std::string deepPagesPdf(int depth = 5000, bool packed = false) {
  std::vector<std::string> objects{kCatalog};
  for (int level = 0; level < depth; ++level) {
    const int self = 2 + level;
    const std::string parent = level > 0 ? "/Parent " + std::to_string(self - 1) + " 0 R " : std::string();
    objects.push_back("<< /Type /Pages " + parent + "/Kids [" + std::to_string(self + 1) + " 0 R] /Count 1 >>");
  }
  objects.push_back("<< /Type /Page /Parent " + std::to_string(1 + depth) + " 0 R /MediaBox [0 0 612 792] >>");
  return pdfFile(objects, packed);
}

// One page, packed in an object stream with `objects` dictionaries that
// never close, each holding a word that is no PDF value: the parser reads
// each of them to the end of the stream and reports every such word on its
// way, so its work and its reports grow with the square of their number.
inline std::string unclosedObjectsPdf(int objects) {
  std::vector<std::string> bodies{kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
  for (int i = 0; i < objects; ++i) bodies.push_back("<< /A 1 0 R /B t");
  return pdfFile(bodies, true);
}

// One page drawing form 1 `uses` times, each form drawing the next as
// often, `levels` forms deep, the last drawing a small square: uses^levels
// squares from a few hundred bytes.
inline std::string formFanOutPdf(int uses, int levels) {
  const auto draws = [uses](int form) {
    std::string text;
    for (int i = 0; i < uses; ++i) text += "/F" + std::to_string(form) + " Do\n";
    return text;
  };
  std::vector<std::string> objects{kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << "
                                   "/F1 5 0 R >> >> /Contents 4 0 R >>",
                                   pdfStream("", draws(1))};
  for (int level = 1; level <= levels; ++level) {
    const int self = 4 + level;
    const bool last = level == levels;
    const std::string resources =
        last ? std::string() : "/Resources << /XObject << /F" + std::to_string(level + 1) + " " +
                                   std::to_string(self + 1) + " 0 R >> >> ";
    objects.push_back(pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + resources,
                                last ? std::string("0 0 10 10 re f\n") : draws(level + 1)));
  }
  return pdfFile(objects);
}

}  // namespace quillet::test_support

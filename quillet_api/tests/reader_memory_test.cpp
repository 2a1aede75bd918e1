// Every reader of outside data sets aside at most about twice the budget it
// is given, whatever the input: each text below is the one of its kind that
// takes the most memory for its size (the smallest items, the shortest
// numbers, map members of one letter), at sizes from well within the budget
// to well beyond it. Counted by the program's own malloc, so the parser's
// buffers, Qt's strings and the records all count.

#include <quillet_api/tests/allocation_meter.h>

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet {
namespace {

constexpr std::uint64_t kBudget = std::uint64_t(16) << 20;

// head, then item repeated (comma-separated when comma) to about size bytes, then tail.
QByteArray repeated(const QByteArray& head, const QByteArray& item, const QByteArray& tail, qsizetype size,
                    bool comma = true) {
  QByteArray out = head;
  out.reserve(size + tail.size() + item.size() + 1);
  for (bool first = true; out.size() < size; first = false) {
    if (comma && !first) out += ',';
    out += item;
  }
  return out + tail;
}

struct Shape {
  const char* name;
  std::function<QByteArray(qsizetype)> make;
};

// Reads every shape at sizes from a 256th to a quarter of the budget, each
// under the budget: none sets aside more than twice it, the smallest of each
// reads, the largest fails with the budget's error. prepare makes what read
// takes, outside the count.
template <class Prepare, class Read>
void expectWithinTwiceTheBudget(const std::vector<Shape>& shapes, const Prepare& prepare, const Read& read) {
  for (const Shape& shape : shapes) {
    for (const qsizetype size : {qsizetype(kBudget / 256), qsizetype(kBudget / 16), qsizetype(kBudget / 4)}) {
      SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " bytes");
      const auto input = prepare(shape.make(size));
      std::string error;
      std::int64_t peak = 0;
      {
        const LoadBudget::Scope budget(kBudget);
        test::AllocationMeter meter;
        try {
          read(input);
        } catch (const LoadBudgetError& e) {
          error = e.what();
        }
        peak = meter.peak();
      }
      EXPECT_LE(peak, std::int64_t(2 * kBudget)) << error;
      if (size == qsizetype(kBudget / 256)) {
        EXPECT_EQ(error, "");
      } else if (size == qsizetype(kBudget / 4)) {
        EXPECT_NE(error, "");
      }
    }
  }
}

const auto asIs = [](QByteArray bytes) { return bytes; };

class ReaderMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::allocationMeterWorks()) GTEST_SKIP() << "a sanitizer's malloc counts in place of ours";
  }
};

TEST_F(ReaderMemoryTest, PageReads) {
  const QByteArray content = R"({"layers":[{"content":[)";
  const auto elements = [&](QByteArray item) {
    return [=](qsizetype size) { return repeated(content, item, "]}]}", size); };
  };
  const std::vector<Shape> shapes = {
      {"empty layers", [](qsizetype size) { return repeated(R"({"layers":[)", "{}", "]}", size); }},
      {"empty animations", [](qsizetype size) { return repeated(R"({"animations":[)", "{}", "]}", size); }},
      {"areas", [](qsizetype size) {
         return repeated(R"({"areas":[)", R"({"width":0,"height":0,"position":{"x":0,"y":0}})", "]}", size);
       }},
      {"numbers", [](qsizetype size) { return repeated(R"({"extra":{"a":[)", "0", "]}}", size); }},
      {"strings", [](qsizetype size) { return repeated(R"({"extra":{"a":[)", "\"a\"", "]}}", size); }},
      {"map members", [](qsizetype size) { return repeated(R"({"extra":{)", R"("a":0)", "}}", size); }},
      {"pens", elements(R"({"type":"pen"})")},
      {"tables", elements(R"({"type":"table"})")},
      {"markdown", elements(R"({"type":"markdown","text":""})")},
      {"points", elements(R"({"type":"pen","points":[{"x":0,"y":0},{"x":0,"y":0}]})")},
      {"a bad element last", [&](qsizetype size) { return repeated(content, R"({"type":"pen"})", ",1]}]}", size); }},
  };
  // As stored, and as received (a page in the overlay, as a peer sends it).
  const auto stored = [](const QByteArray& text) {
    return NoteData::fromArchiveBytes(NoteData().setRawPage(text, "p").first.exportAsBytes());
  };
  const auto received = [](const QByteArray& text) { return NoteData().setRawPage(text, "p").first; };
  const auto readPage = [](const NoteData& note) { (void)note.getPage("0.p"); };
  expectWithinTwiceTheBudget(shapes, stored, readPage);
  expectWithinTwiceTheBudget(shapes, received, readPage);
}

TEST_F(ReaderMemoryTest, XournalppImports) {
  const auto page = [](QByteArray item) {
    return [=](qsizetype size) {
      return xopp_export::gzipCompress(repeated("<xournal><page><layer>", item, "</layer></page></xournal>", size, false));
    };
  };
  QByteArray stroke = "<stroke width=\"1\">";
  for (int i = 0; i < 1000; ++i) stroke += "1 2 ";
  stroke += "</stroke>";
  const std::vector<Shape> shapes = {
      {"strokes", page(stroke)},
      {"texts with attributes", page(R"(<text a="1" b="2"/>)")},
      {"unknown elements", page("<a/>")},
      {"text", page("<text>" + QByteArray(1000, 'a') + "</text>")},
      {"layers", [](qsizetype size) {
         return xopp_export::gzipCompress(repeated("<xournal><page>", "<layer/>", "</page></xournal>", size, false));
       }},
  };
  expectWithinTwiceTheBudget(shapes, asIs, [](const QByteArray& bytes) { (void)xoppMigrator(bytes); });
}

TEST_F(ReaderMemoryTest, TextFormLoads) {
  const QByteArray head = R"({"type":"document","fileVersion":13,)";
  const std::vector<Shape> shapes = {
      {"pages", [&](qsizetype size) { return repeated(head + R"("pages":{"0.a":{"layers":[)", "{}", "]}}}", size); }},
      {"map members", [&](qsizetype size) { return repeated(head + R"("info":{"extra":{)", R"("a":0)", "}}}", size); }},
      {"an asset", [&](qsizetype size) {
         return head + R"("assets":{"QLET/images/a.png":")" + QByteArray(size, 'A') + "\"}}";
       }},
  };
  expectWithinTwiceTheBudget(shapes, asIs, [](const QByteArray& text) { (void)noteDataMigrator(text); });
}

}  // namespace
}  // namespace quillet

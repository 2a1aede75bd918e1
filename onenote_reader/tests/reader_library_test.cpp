// The reader library as the application meets it: opened by path with the
// system's loader, bound through its C exports, called with argument
// buffers of its own heap and answered on reply ports.

#include <onenote_bridge/c_api/onenote_reader_exports.h>
#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/tests/test_files.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include <dlfcn.h>

namespace quillet::onenote_reader {
namespace {

namespace wire = onenote::wire;
using test_support::testData;

// The callbacks handed to the library write here and the test reads, both under the one mutex. The
// same condition variable announces answers and warnings, so a waiter has to check again for the
// thing it wants.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::map<std::int64_t, std::vector<std::uint8_t>> messages;
  std::set<std::int64_t> closedPorts;
  std::vector<std::string> warnings;
};

// Built at first use and kept for the whole run, so what one test leaves here is still there in
// the next; fresh port numbers keep their answers apart.
Mailbox& mailbox() {
  static Mailbox box;
  return box;
}

// SetUpTestSuite fills this before it hands over postToMailbox, which calls it without a null
// check.
OneNoteBridgeMessageFree messageFree = nullptr;

// On true the bytes have been copied and the library's buffer given back through its own export.
// On false nothing was copied or freed, so the message stays with the caller.
bool postToMailbox(std::int64_t port, const OneNoteBridgeMessage* message) {
  Mailbox& box = mailbox();
  std::lock_guard lock(box.mutex);
  if (box.closedPorts.count(port) != 0) return false;
  box.messages[port].assign(message->data, message->data + message->length);
  messageFree(message->data, message->length);
  box.arrived.notify_all();
  return true;
}

// Other levels are dropped, so a test waiting for a warning is not woken by mere information. The
// text is copied into a string, as the pointer need not outlive the call.
void logToMailbox(std::int32_t level, const char* text) {
  if (level != ONENOTE_BRIDGE_LOG_WARNING) return;
  Mailbox& box = mailbox();
  std::lock_guard lock(box.mutex);
  box.warnings.emplace_back(text);
  box.arrived.notify_all();
}

class ReaderLibrary : public ::testing::Test {
 protected:
  // Runs once for the suite, and the order matters: the library must be open before symbol() can
  // look anything up, and messageFree must be bound before a message can be posted. RTLD_NOW makes
  // an unresolved symbol fail here rather than in the middle of a test.
  static void SetUpTestSuite() {
    handle = dlopen(ONENOTE_READER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    messageFree = symbol<OneNoteBridgeMessageFree>("bridge_message_free");
    symbol<OneNoteBridgeStorePostFunction>("bridge_store_post_function")(&postToMailbox);
    const OneNoteBridgeApi api{ONENOTE_BRIDGE_API_MAJOR, 0, &logToMailbox};
    ASSERT_EQ(symbol<OneNoteBridgeInitApi>("bridge_init_api")(&api), 0);
  }

  // T must be the export's exact function pointer type, since dlsym returns a bare address and the
  // cast checks nothing. A missing name throws, which fails the test that asked for it.
  template <typename T>
  static T symbol(const char* name) {
    void* found = dlsym(handle, name);
    if (found == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<T>(found);
  }

  // The argument buffer changes owner in dispatch, so it has to come from the library's own
  // allocator and not from the test's. The lambdas capture nothing and ignore their first
  // argument, for which the trailing nullptr is passed.
  static wire::WireAllocator libraryHeap() {
    return {[](void*, std::int32_t length) { return symbol<OneNoteBridgeBufferNew>("bridge_buffer_new")(length); },
            [](void*, std::uint8_t* data, std::int32_t oldLength, std::int32_t newLength) {
              return symbol<OneNoteBridgeBufferResize>("bridge_buffer_resize")(data, oldLength, newLength);
            },
            [](void*, std::uint8_t* data, std::int32_t length) {
              symbol<OneNoteBridgeBufferFree>("bridge_buffer_free")(data, length);
            },
            nullptr};
  }

  // Hands the written arguments over; dataLength -1 means what was written.
  static void dispatch(wire::CallId id, std::int64_t port, wire::WireWriter& arguments, std::int32_t dataLength = -1) {
    // Read before release() gives the buffer away. The library gets two sizes, the allocated one
    // and the length of the data within it, and a test may overstate the second.
    const std::int32_t written = arguments.length();
    wire::WireBuffer buffer = arguments.release();
    symbol<OneNoteBridgeDispatch>("bridge_dispatch")(static_cast<std::int32_t>(id), port, buffer.data, buffer.allocated,
                                                     dataLength < 0 ? written : dataLength);
  }

  // Finds an answer that came before the wait as well as one still to come, because the predicate
  // looks in the map first. The message is taken out, so a second wait on the same port needs a
  // second answer. After 60 seconds it throws instead of hanging the run.
  static std::vector<std::uint8_t> awaitMessage(std::int64_t port) {
    Mailbox& box = mailbox();
    std::unique_lock lock(box.mutex);
    const bool arrived = box.arrived.wait_for(lock, std::chrono::seconds(60), [&] { return box.messages.count(port) != 0; });
    if (!arrived) throw std::runtime_error("no answer on port " + std::to_string(port));
    auto message = std::move(box.messages[port]);
    box.messages.erase(port);
    return message;
  }

  // Reads the message as an initApp result whichever call it answers, so it is meant for messages
  // expected to carry a failure. A parser's error gives "(not a failure)", and a message that
  // reads through gives "(success)".
  static std::string failureText(const std::vector<std::uint8_t>& message) {
    wire::WireReader reader(message.data(), message.size());
    try {
      wire::readInitAppResult(reader);
    } catch (const wire::BridgeCallError& error) {
      return error.kind() == wire::BridgeCallError::Kind::failure ? error.message() : "(not a failure)";
    }
    return "(success)";
  }

  // The first port is 101 and none is given twice, so a late answer or a port marked closed in one
  // test cannot touch another.
  static std::int64_t nextPort() {
    static std::atomic<std::int64_t> port{100};
    return ++port;
  }

  // Static because symbol() and the lambdas of libraryHeap() use it without a fixture object.
  static void* handle;
};

void* ReaderLibrary::handle = nullptr;

TEST_F(ReaderLibrary, InitialisationChecksTheInterfaceAndAnswersInitApp) {
  // The hash the library reports must equal the one compiled into this test from the wire header.
  EXPECT_EQ(symbol<OneNoteBridgeContentHash>("bridge_content_hash")(), wire::kContentHash);
  // Major version 1 is refused with -1, where the table passed in SetUpTestSuite was accepted with
  // 0.
  const OneNoteBridgeApi oldApi{1, 0, nullptr};
  EXPECT_EQ(symbol<OneNoteBridgeInitApi>("bridge_init_api")(&oldApi), -1);

  const std::int64_t port = nextPort();
  wire::WireWriter empty(8, libraryHeap());
  dispatch(wire::CallId::initApp, port, empty);
  // A successful answer without a value is the single byte 0.
  EXPECT_EQ(awaitMessage(port), (std::vector<std::uint8_t>{0}));

  const std::int64_t refused = nextPort();
  // initApp takes no arguments, so one stray byte must be refused, and the text has to name the
  // count.
  wire::WireWriter stray(8, libraryHeap());
  stray.writeU8(1);
  dispatch(wire::CallId::initApp, refused, stray);
  EXPECT_NE(failureText(awaitMessage(refused)).find("not the 1 bytes"), std::string::npos);
}

TEST_F(ReaderLibrary, ASectionComesBackAsTheModelNamedAfterItsFile) {
  const auto bytes = testData("chinese_notes.one");
  const std::int64_t port = nextPort();
  wire::WireWriter arguments(8, libraryHeap());
  // Both .one endings must go from the name, leaving just the two characters before them.
  wire::writeParseSectionBytesArguments(arguments, bytes, "中文.one.one");
  dispatch(wire::CallId::parseSectionBytes, port, arguments);
  const auto message = awaitMessage(port);
  wire::WireReader reader(message.data(), message.size());
  const onenote::OneNoteSection section = wire::readParseSectionBytesResult(reader);
  EXPECT_EQ(section.name, "中文");
  // The same bytes are read again inside the test, so a field lost or changed on its way over the
  // wire shows up as a difference.
  EXPECT_EQ(section, convertSection(readSectionBytes(bytes, "中文")));
}

TEST_F(ReaderLibrary, TheFilesOfANotebooksFolderComeBackAsItsNotebookWhenEachHasItsPath) {
  const auto toc = testData("ink_notebook.onetoc2");
  const auto section = testData("ink_drawing.one");
  // Passes the same two files each time and varies just the paths. An answer that carries an error
  // leaves through the reader as a BridgeCallError.
  const auto call = [&](std::vector<std::string_view> paths) {
    const std::vector<std::span<const std::uint8_t>> files{toc, section};
    const std::int64_t port = nextPort();
    wire::WireWriter arguments(8, libraryHeap());
    wire::writeParseNotebookFilesArguments(arguments, paths, files);
    dispatch(wire::CallId::parseNotebookFiles, port, arguments);
    const auto message = awaitMessage(port);
    wire::WireReader reader(message.data(), message.size());
    return wire::readParseNotebookFilesResult(reader);
  };
  const onenote::OneNoteNotebook notebook = call({"Notizbuch öffnen.onetoc2", "Neuer Abschnitt 1.one"});
  ASSERT_EQ(notebook.entries.size(), 1u);
  EXPECT_EQ(notebook.entries[0].asSection().name, "Neuer Abschnitt 1");
  try {
    call({"Notizbuch öffnen.onetoc2"});
    // Reached when two files with a single path were answered instead of refused.
    ADD_FAILURE() << "a path short answered";
  } catch (const wire::BridgeCallError& error) {
    EXPECT_EQ(error.kind(), wire::BridgeCallError::Kind::error);
    EXPECT_EQ(error.message(), "The notebook's files and their paths do not match");
  }
}

TEST_F(ReaderLibrary, ParserErrorsAreErrorsAndMalformedArgumentsFailures) {
  // The counterpart of failureText: here a parser's error gives its text and a failure gives "(not
  // an error)".
  auto errorText = [](const std::vector<std::uint8_t>& message) {
    wire::WireReader reader(message.data(), message.size());
    try {
      wire::readParseSectionBytesResult(reader);
    } catch (const wire::BridgeCallError& error) {
      return error.kind() == wire::BridgeCallError::Kind::error ? error.message() : "(not an error)";
    }
    // Spelled out as a string because the lambda's other return is one; a bare literal would make
    // the deduced types differ.
    return std::string("(success)");
  };
  const std::int64_t empty = nextPort();
  wire::WireWriter emptyArguments(8, libraryHeap());
  // The call itself is well formed and merely carries no section bytes, so the complaint comes
  // from the parser and counts as an error.
  wire::writeParseSectionBytesArguments(emptyArguments, {}, "x.one");
  dispatch(wire::CallId::parseSectionBytes, empty, emptyArguments);
  EXPECT_EQ(errorText(awaitMessage(empty)), "This is not a OneNote file: it is too short");

  const std::int64_t notPackage = nextPort();
  wire::WireWriter sectionAsPackage(8, libraryHeap());
  wire::writeParsePackageBytesArguments(sectionAsPackage, testData("one_paragraph.one"));
  dispatch(wire::CallId::parsePackageBytes, notPackage, sectionAsPackage);
  EXPECT_EQ(errorText(awaitMessage(notPackage)), "This is not a OneNote notebook package (.onepkg)");

  // One malformed argument buffer: write fills it, and extraDataLength is added to the length
  // reported for it. With 3, a buffer of n written bytes is announced as n + 3.
  struct Case {
    const char* name;
    std::function<void(wire::WireWriter&)> write;
    std::int32_t extraDataLength;
  };
  const std::vector<Case> malformed{
      {"data length past what was read", [](wire::WireWriter& w) { wire::writeParseSectionBytesArguments(w, {}, "a"); }, 3},
      {"bytes after the last argument",
       [](wire::WireWriter& w) {
         // Complete arguments with one byte too many, which the reported length includes.
         wire::writeParseSectionBytesArguments(w, {}, "a");
         w.writeU8(0);
       },
       0},
      {"a negative count", [](wire::WireWriter& w) { w.writeI32(-1); }, 0},
      {"a file name that is not UTF-8",
       [](wire::WireWriter& w) {
         // A count of 0 stands for empty section bytes, so reading gets as far as the name. Its
         // one byte, 0xFF, occurs nowhere in valid UTF-8.
         w.writeI32(0);
         w.writeBytes(std::vector<std::uint8_t>{0xFF});
       },
       0},
  };
  for (const Case& c : malformed) {
    const std::int64_t port = nextPort();
    wire::WireWriter arguments(8, libraryHeap());
    c.write(arguments);
    // The sum is worked out before dispatch releases the buffer, while the writer still knows its
    // length.
    dispatch(wire::CallId::parseSectionBytes, port, arguments, arguments.length() + c.extraDataLength);
    EXPECT_NE(failureText(awaitMessage(port)), "(success)") << c.name;
  }
}

TEST_F(ReaderLibrary, CallsIssuedTogetherEachAnswerOnTheirOwnPort) {
  const auto first = testData("one_paragraph.one");
  const auto second = testData("picture.one");
  const std::int64_t portA = nextPort();
  const std::int64_t portB = nextPort();
  wire::WireWriter a(8, libraryHeap());
  wire::writeParseSectionBytesArguments(a, first, "First.one");
  wire::WireWriter b(8, libraryHeap());
  wire::writeParseSectionBytesArguments(b, second, "Second.one");
  dispatch(wire::CallId::parseSectionBytes, portA, a);
  dispatch(wire::CallId::parseSectionBytes, portB, b);
  // Waits for the second call first, so the test holds whichever finishes earlier: an answer to
  // the first simply stays in the mailbox until it is asked for.
  const auto messageB = awaitMessage(portB);
  const auto messageA = awaitMessage(portA);
  wire::WireReader readerA(messageA.data(), messageA.size());
  wire::WireReader readerB(messageB.data(), messageB.size());
  EXPECT_EQ(wire::readParseSectionBytesResult(readerA).name, "First");
  EXPECT_EQ(wire::readParseSectionBytesResult(readerB).name, "Second");
}

TEST_F(ReaderLibrary, AResultForAClosedPortIsDroppedWithAWarningAndLaterCallsGoOn) {
  const std::int64_t closed = nextPort();
  {
    // The port is marked closed before the call goes out, or the answer might slip in first. Old
    // warnings are cleared so that the first entry belongs to this call.
    std::lock_guard lock(mailbox().mutex);
    mailbox().closedPorts.insert(closed);
    mailbox().warnings.clear();
  }
  wire::WireWriter arguments(8, libraryHeap());
  wire::writeParseSectionBytesArguments(arguments, testData("one_paragraph.one"), "Gone.one");
  dispatch(wire::CallId::parseSectionBytes, closed, arguments);
  {
    std::unique_lock lock(mailbox().mutex);
    // The lock is held while waiting and while reading the text, as the library may log from
    // another thread.
    ASSERT_TRUE(mailbox().arrived.wait_for(lock, std::chrono::seconds(60), [] { return !mailbox().warnings.empty(); }));
    EXPECT_NE(mailbox().warnings[0].find("is closed"), std::string::npos);
  }
  const std::int64_t open = nextPort();
  wire::WireWriter init(8, libraryHeap());
  // An ordinary call on an open port shows that the refused post did not stop the library.
  dispatch(wire::CallId::initApp, open, init);
  EXPECT_EQ(awaitMessage(open), (std::vector<std::uint8_t>{0}));
}

TEST_F(ReaderLibrary, AfterShutdownCallsFailAtOnce) {
  // The threadsafe style starts the test program afresh for the child instead of going on from a
  // bare fork, which would lack the parent's other threads. The child loads the library itself,
  // shuts it down and reports by exit code: 0 if the later call failed with a text containing
  // "shut down", 1 otherwise.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a process of its own: the shutdown closes the library's pool for good.
  EXPECT_EXIT(
      {
        symbol<OneNoteBridgeCreateShutdownCallback>("bridge_create_shutdown_callback")()();
        const std::int64_t port = nextPort();
        wire::WireWriter init(8, libraryHeap());
        dispatch(wire::CallId::initApp, port, init);
        const bool refused = failureText(awaitMessage(port)).find("shut down") != std::string::npos;
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillet::onenote_reader

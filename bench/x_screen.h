#pragma once

// A private X display for a benchmark that times what a window shows: the
// server and a window manager started for it, input sent to it as a user's
// (XTest), and parts of its screen read through shared memory, fast enough
// to look at every frame. Only the benchmarks use it.

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A part of the screen in 0xAARRGGBB pixels.
struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int px, int py) const { return pixels[std::size_t(py - y) * std::size_t(width) + std::size_t(px - x)]; }
  bool operator==(const Frame& other) const = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Xvfb and openbox on a display of their own, stopped with this object.
class XSession {
 public:
  // `cores`: the processors the server and its window manager run on (none: any).
  XSession(int width, int height, const std::optional<std::string>& cores) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = start([&] {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      exec(cores, {"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp"});
    });
    close(fds[1]);
    std::string number;
    char c = 0;
    while (server_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    // The manager runs its start-up command once it manages windows.
    const std::string started = "/tmp/quillet-bench-openbox-" + std::to_string(getpid()) + "-" + number;
    unlink(started.c_str());
    manager_ = start([&] {
      setenv("DISPLAY", display_.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      exec(cores, {"openbox", "--sm-disable", "--startup", "touch " + started});
    });
    for (int i = 0; i < 300 && access(started.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (access(started.c_str(), F_OK) != 0) display_.clear();
    unlink(started.c_str());
  }
  ~XSession() {
    for (pid_t pid : {manager_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Empty when the server or the manager did not start.
  const std::string& display() const { return display_; }

  // Runs a program in a child pinned to `cores` (a taskset list), with the
  // environment given added to this one's.
  template <class Setup>
  static pid_t start(Setup setup) {
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      setup();
      _exit(127);
    }
    return pid;
  }
  static void exec(const std::optional<std::string>& cores, std::vector<std::string> arguments) {
    if (cores) arguments.insert(arguments.begin(), {"taskset", "-c", *cores});
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
  }

 private:
  pid_t server_ = -1, manager_ = -1;
  std::string display_;
};

// One connection to a display: input through XTest, the screen read through
// a shared memory segment, the windows' owners and a maximise request.
class XScreen {
 public:
  explicit XScreen(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (!connection_ || xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::size_t bytes = std::size_t(screen_->width_in_pixels) * screen_->height_in_pixels * 4;
    shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId_ < 0) return;
    shm_ = static_cast<std::uint32_t*>(shmat(shmId_, nullptr, 0));
    // Gone with the last process that holds it attached.
    shmctl(shmId_, IPC_RMID, nullptr);
    segment_ = xcb_generate_id(connection_);
    xcb_shm_attach(connection_, segment_, std::uint32_t(shmId_), 0);
    loadKeyboard();
    ok_ = true;
  }
  ~XScreen() {
    if (shm_) shmdt(shm_);
    if (connection_) xcb_disconnect(connection_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool ok() const { return ok_; }
  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }

  // The part of the screen as the server holds it when it answers.
  Frame grab(const Rect& r) {
    Frame frame{r.x, r.y, r.width, r.height, {}};
    auto cookie = xcb_shm_get_image(connection_, screen_->root, std::int16_t(r.x), std::int16_t(r.y),
                                    std::uint16_t(r.width), std::uint16_t(r.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                    segment_, 0);
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(connection_, cookie, nullptr);
    if (!reply) return frame;
    std::free(reply);
    frame.pixels.assign(shm_, shm_ + std::size_t(r.width) * std::size_t(r.height));
    return frame;
  }

  // Input, each call handled by the server before it returns.
  void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
  void button(int number, bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(number)); }
  // Keys by their key symbols, pressed in order and released in reverse.
  void keys(const std::vector<std::uint32_t>& symbols) {
    for (std::uint32_t s : symbols) fake(XCB_KEY_PRESS, keycode(s), 0, 0, false);
    for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) fake(XCB_KEY_RELEASE, keycode(*it), 0, 0, false);
    sync();
  }
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  // The top-level windows that a process owns (by _NET_WM_PID).
  std::vector<xcb_window_t> windowsOf(pid_t pid) {
    std::vector<xcb_window_t> found;
    const xcb_atom_t atom = intern("_NET_WM_PID");
    for (xcb_window_t w : clientList()) {
      auto* reply = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, w, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      if (!reply) continue;
      if (xcb_get_property_value_length(reply) == 4 &&
          *static_cast<std::uint32_t*>(xcb_get_property_value(reply)) == std::uint32_t(pid))
        found.push_back(w);
      std::free(reply);
    }
    return found;
  }
  // Asks the window manager to maximise the window and give it the focus.
  void maximise(xcb_window_t window) {
    clientMessage(window, intern("_NET_WM_STATE"),
                  {1, intern("_NET_WM_STATE_MAXIMIZED_VERT"), intern("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0});
    clientMessage(window, intern("_NET_ACTIVE_WINDOW"), {1, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(connection_);
  }

 private:
  void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0, bool wait = true) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? screen_->root : xcb_window_t(XCB_NONE),
                        std::int16_t(x), std::int16_t(y), 0);
    if (wait) sync();
  }
  void loadKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!reply) return;
    perKey_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    symbols_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
  }
  std::uint8_t keycode(std::uint32_t symbol) const {
    for (std::size_t i = 0; i < symbols_.size(); ++i)
      if (symbols_[i] == symbol) return std::uint8_t(minKeycode_ + int(i / std::size_t(perKey_)));
    std::fprintf(stderr, "no key for symbol %#x\n", symbol);
    std::exit(2);
  }
  xcb_atom_t intern(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }
  std::vector<xcb_window_t> clientList() {
    std::vector<xcb_window_t> windows;
    auto* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, intern("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (!reply) return windows;
    const auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    std::free(reply);
    return windows;
  }
  void clientMessage(xcb_window_t window, xcb_atom_t type, std::vector<std::uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < 5 && i < data.size(); ++i) event.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  int shmId_ = -1;
  std::uint32_t* shm_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  int minKeycode_ = 8, perKey_ = 1;
  std::vector<xcb_keysym_t> symbols_;
  bool ok_ = false;
};

}  // namespace quillet::bench

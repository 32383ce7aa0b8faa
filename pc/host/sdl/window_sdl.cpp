// The SDL2 window front end: the rendered frame scaled into the window with a
// 4:3 picture (nearest-pixel scaling, black bars), the mouse driver's cursor
// drawn over it, keys turned into BIOS key words, the mouse into the driver's
// events, and host time with a ticker that arms the machine's poll. The SDL2
// library is opened at run time, the first time a window is asked for, so a
// run on another display never loads it (nor the many libraries it pulls in).
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pc/cpu/timer.h"
#include "pc/host/keys.h"
#include "pc/host/window.h"
#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"
#include "pc/video/render.h"

namespace pc::host {

namespace {

using Clock = std::chrono::steady_clock;

// The SDL2 functions the window uses, found in the library at run time.
#define ZEL_SDL_FUNCTIONS(X)                                                                                      \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow)         \
  X(GetDesktopDisplayMode) X(GetError) X(GetModState) X(GetMouseState) X(GetRendererOutputSize) X(GetWindowSize)  \
  X(InitSubSystem) X(PollEvent) X(QuitSubSystem) X(RenderClear) X(RenderCopy) X(RenderPresent) X(SetHint)         \
  X(SetRenderDrawColor) X(ShowCursor) X(StartTextInput) X(UpdateTexture) X(WaitEventTimeout) X(WasInit)

struct SdlApi {
#define ZEL_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  ZEL_SDL_FUNCTIONS(ZEL_SDL_MEMBER)
#undef ZEL_SDL_MEMBER
};

// Opens the library once; later calls give the same answer. Throws
// std::runtime_error when it or one of its functions is missing.
const SdlApi& LoadSdl() {
  static const SdlApi api = [] {
    void* lib = nullptr;
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"})
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (!lib) throw std::runtime_error("window display: the SDL2 library (libSDL2-2.0.so.0) cannot be loaded");
    SdlApi a;
    // The library stays loaded for the rest of the process: SDL keeps threads
    // and handlers of its own.
#define ZEL_SDL_FIND(name)                                                                           \
  if (void* f = dlsym(lib, "SDL_" #name)) a.name = std::bit_cast<decltype(a.name)>(f);              \
  else throw std::runtime_error("window display: the SDL2 library has no SDL_" #name);
    ZEL_SDL_FUNCTIONS(ZEL_SDL_FIND)
#undef ZEL_SDL_FIND
    return a;
  }();
  return api;
}

// The loaded functions; set before the first window is made.
const SdlApi* sdl = nullptr;

// Keys the window reports by key code: the names of the key table.
const char* NamedKey(SDL_Keycode k, bool numLock) {
  switch (k) {
    case SDLK_RETURN: return "Enter";
    case SDLK_ESCAPE: return "Esc";
    case SDLK_TAB: return "Tab";
    case SDLK_BACKSPACE: return "BS";
    case SDLK_INSERT: return "Ins";
    case SDLK_DELETE: return "Del";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_PAGEUP: return "PgUp";
    case SDLK_PAGEDOWN: return "PgDn";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_F1: return "F1";
    case SDLK_F2: return "F2";
    case SDLK_F3: return "F3";
    case SDLK_F4: return "F4";
    case SDLK_F5: return "F5";
    case SDLK_F6: return "F6";
    case SDLK_F7: return "F7";
    case SDLK_F8: return "F8";
    case SDLK_F9: return "F9";
    case SDLK_F10: return "F10";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    case SDLK_KP_ENTER: return "PadEnter";
    case SDLK_KP_PLUS: return "Pad+";
    case SDLK_KP_MINUS: return "Pad-";
    case SDLK_KP_MULTIPLY: return "Pad*";
    case SDLK_KP_DIVIDE: return "Pad/";
    default: break;
  }
  if (numLock) return nullptr;  // the keypad digits come as text
  switch (k) {
    case SDLK_KP_8: return "Up";
    case SDLK_KP_2: return "Down";
    case SDLK_KP_4: return "Left";
    case SDLK_KP_6: return "Right";
    case SDLK_KP_7: return "Home";
    case SDLK_KP_1: return "End";
    case SDLK_KP_9: return "PgUp";
    case SDLK_KP_3: return "PgDn";
    case SDLK_KP_0: return "Ins";
    case SDLK_KP_PERIOD: return "Del";
    default: return nullptr;
  }
}

// The code points of UTF-8 text.
std::vector<char32_t> DecodeUtf8(const char* s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= (0x3Fu >> more);
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3Fu);
    out.push_back(c);
  }
  return out;
}

// Milliseconds until the machine's next timer tick is due (0 when it is).
int MsToNextTick(Machine& m) {
  const uint64_t counts = (m.TicksSinceBoot() + 1) * kPitCountsPerTick;
  const uint64_t due = (counts / kPitHz) * 1000000000u + (counts % kPitHz) * 1000000000u / kPitHz;
  const uint64_t now = m.timer().NowNs();
  if (due <= now) return 0;
  return int(std::min<uint64_t>((due - now + 999999) / 1000000, 55));
}

class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(Machine& m, const std::string& title);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  void Service(Machine& m) override;
  void OnIdle(Machine& m, IdleKind kind) override;
  void Finish(Machine& m) override;

 private:
  // Handles what the window sent, waiting up to timeoutMs for the first event.
  void Pump(Machine& m, int timeoutMs);
  void Handle(Machine& m, const SDL_Event& e);
  void PostMouse(Machine& m, int x, int y);
  // Draws the frame when something visible changed; without force at most
  // about 60 times a second.
  void Present(Machine& m, bool force);
  // Where the 4:3 picture sits in the window.
  SDL_Rect Picture() const;
  void Close();
  void StopTicker();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texW_ = 0, texH_ = 0;
  Frame frame_;
  std::vector<uint32_t> argb_;
  bool dirty_ = true;
  bool closed_ = false;
  uint64_t lastVideo_ = ~uint64_t(0), lastMouse_ = ~uint64_t(0);
  bool lastCursor_ = true, lastBlink_ = true;
  Clock::time_point lastDraw_{}, nextService_{}, start_;
  unsigned polls_ = 0;

  std::mutex tickerMutex_;
  std::condition_variable tickerCv_;
  bool tickerStop_ = false;
  std::thread ticker_;
};

WindowFrontEnd::WindowFrontEnd(Machine& m, const std::string& title) : start_(Clock::now()) {
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("window display: ") + sdl->GetError());
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest pixel: the picture stays sharp
  // A 4:3 window of about two thirds of the desktop's height.
  int w = 960, h = 720;
  SDL_DisplayMode desk;
  if (sdl->GetDesktopDisplayMode(0, &desk) == 0 && desk.h > 0) {
    h = std::clamp(desk.h * 2 / 3 / 60 * 60, 480, 1200);
    w = h * 4 / 3;
  }
  window_ = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // No vertical sync: presenting must not hold the machine up; the front end
  // limits itself to about 60 frames a second.
  if (window_) renderer_ = sdl->CreateRenderer(window_, -1, 0);
  if (window_ && !renderer_) renderer_ = sdl->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!window_ || !renderer_) {
    std::string why = sdl->GetError();
    Close();
    throw std::runtime_error("window display: " + why);
  }
  sdl->StartTextInput();
  ticker_ = std::thread([this, &m] {
    std::unique_lock<std::mutex> lock(tickerMutex_);
    while (!tickerCv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return tickerStop_; }))
      m.ArmPending();
  });
}

WindowFrontEnd::~WindowFrontEnd() {
  StopTicker();
  Close();
}

void WindowFrontEnd::StopTicker() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(tickerMutex_);
    tickerStop_ = true;
  }
  tickerCv_.notify_all();
  ticker_.join();
}

void WindowFrontEnd::Close() {
  if (texture_) sdl->DestroyTexture(texture_);
  if (renderer_) sdl->DestroyRenderer(renderer_);
  if (window_) sdl->DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  if (window_ || sdl->WasInit(SDL_INIT_VIDEO)) sdl->QuitSubSystem(SDL_INIT_VIDEO);
  window_ = nullptr;
}

void WindowFrontEnd::Finish(Machine&) {
  StopTicker();
  Close();
}

void WindowFrontEnd::Service(Machine& m) {
  const Clock::time_point now = Clock::now();
  if (now < nextService_) return;
  nextService_ = now + std::chrono::milliseconds(4);
  Pump(m, 0);
  Present(m, false);
}

void WindowFrontEnd::OnIdle(Machine& m, IdleKind kind) {
  switch (kind) {
    case IdleKind::kKeyWait:
      Present(m, true);
      // Wake for the next tick, and often enough to blink the cursor.
      Pump(m, std::min(MsToNextTick(m), 20));
      polls_ = 0;
      break;
    case IdleKind::kKeyPoll:
      Present(m, false);
      Pump(m, ++polls_ % 16 == 0 ? 1 : 0);
      break;
    case IdleKind::kIdleCall:
      Present(m, false);
      Pump(m, 1);
      break;
  }
}

void WindowFrontEnd::Pump(Machine& m, int timeoutMs) {
  SDL_Event e;
  bool got = timeoutMs > 0 ? sdl->WaitEventTimeout(&e, timeoutMs) != 0 : sdl->PollEvent(&e) != 0;
  while (got) {
    Handle(m, e);
    got = sdl->PollEvent(&e) != 0;
  }
  if (closed_) throw SessionEnd{124, "window closed"};
}

void WindowFrontEnd::Handle(Machine& m, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) dirty_ = true;
      return;
    case SDL_KEYDOWN: {
      const uint16_t mod = e.key.keysym.mod;
      uint8_t mods = 0;
      if (mod & KMOD_SHIFT) mods |= kModShift;
      if (mod & KMOD_CTRL) mods |= kModCtrl;
      if (mod & KMOD_LALT) mods |= kModAlt;  // right Alt is left to AltGr layouts
      const SDL_Keycode k = e.key.keysym.sym;
      if ((mods & kModCtrl) && (k == SDLK_PAUSE || k == SDLK_SCROLLLOCK)) {
        if (auto key = KeyBySpec("Ctrl-Break")) m.PostKey(*key);
        return;
      }
      std::optional<KeyEvent> key;
      if (const char* name = NamedKey(k, mod & KMOD_NUM)) {
        key = KeyByName(name, mods);
      } else if ((mods & (kModCtrl | kModAlt)) && k > 0x20 && k < 0x7F) {
        // With Ctrl or Alt held no text arrives: the key itself is meant.
        key = KeyByName(std::string(1, static_cast<char>(k)), mods);
      } else if ((mods & (kModCtrl | kModAlt)) && k == SDLK_SPACE) {
        key = KeyByName("Space", mods);
      }
      if (key) m.PostKey(*key);
      return;
    }
    case SDL_TEXTINPUT: {
      const SDL_Keymod mod = sdl->GetModState();
      if (mod & (KMOD_CTRL | KMOD_LALT)) return;  // taken as a key above
      for (char32_t u : DecodeUtf8(e.text.text))
        if (auto key = KeyForUnicode(u)) m.PostKey(*key);
      return;
    }
    case SDL_MOUSEMOTION:
      PostMouse(m, e.motion.x, e.motion.y);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      PostMouse(m, e.button.x, e.button.y);
      return;
    default:
      return;
  }
}

void WindowFrontEnd::PostMouse(Machine& m, int x, int y) {
  const SDL_Rect p = Picture();
  if (p.w <= 0 || p.h <= 0) return;
  const uint32_t state = sdl->GetMouseState(nullptr, nullptr);
  MouseEvent me;
  me.fx = std::clamp((x - p.x + 0.5) / p.w, 0.0, 1.0);
  me.fy = std::clamp((y - p.y + 0.5) / p.h, 0.0, 1.0);
  me.buttons = static_cast<uint8_t>(((state & SDL_BUTTON_LMASK) ? 1 : 0) | ((state & SDL_BUTTON_RMASK) ? 2 : 0) |
                                    ((state & SDL_BUTTON_MMASK) ? 4 : 0));
  m.PostMouse(me);
}

SDL_Rect WindowFrontEnd::Picture() const {
  // Mouse coordinates come in window units; the picture is laid out in the
  // same units (SDL scales to the output for high-DPI windows).
  int w = 0, h = 0;
  sdl->GetWindowSize(window_, &w, &h);
  SDL_Rect r;
  r.w = std::min(w, h * 4 / 3);
  r.h = std::min(h, w * 3 / 4);
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

void WindowFrontEnd::Present(Machine& m, bool force) {
  const Clock::time_point now = Clock::now();
  const auto ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
  RenderOptions o = BlinkAt(ms);
  const uint64_t video = m.video().ChangeCount();
  Mouse* mouse = m.mouse();
  const uint64_t mouseCount = mouse ? mouse->ChangeCount() : 0;
  const bool changed = dirty_ || video != lastVideo_ || mouseCount != lastMouse_ || o.cursorVisible != lastCursor_ ||
                       o.blinkVisible != lastBlink_ || now - lastDraw_ >= std::chrono::milliseconds(250);
  if (!changed) return;
  if (!force && now - lastDraw_ < std::chrono::milliseconds(16)) return;

  MouseCursor cursor;
  if (mouse) {
    cursor = mouse->Cursor();
    o.mouse = &cursor;
  }
  RenderFrame(m.video(), frame_, o);
  const int fw = std::max(frame_.width, 1), fh = std::max(frame_.height, 1);
  if (!texture_ || fw != texW_ || fh != texH_) {
    if (texture_) sdl->DestroyTexture(texture_);
    texture_ = sdl->CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fw, fh);
    texW_ = fw;
    texH_ = fh;
  }
  argb_.assign(size_t(fw) * size_t(fh), 0xFF000000u);
  for (size_t i = 0; i < frame_.pixels.size(); ++i) argb_[i] = 0xFF000000u | frame_.palette[frame_.pixels[i]];
  if (texture_) sdl->UpdateTexture(texture_, nullptr, argb_.data(), fw * int(sizeof(uint32_t)));

  // The renderer works in output pixels; the picture rectangle is scaled from
  // window units to them.
  int ww = 0, wh = 0, ow = 0, oh = 0;
  sdl->GetWindowSize(window_, &ww, &wh);
  sdl->GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_Rect p = Picture();
  if (ww > 0 && wh > 0) {
    p.x = p.x * ow / ww;
    p.w = p.w * ow / ww;
    p.y = p.y * oh / wh;
    p.h = p.h * oh / wh;
  }
  sdl->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl->RenderClear(renderer_);
  if (texture_) sdl->RenderCopy(renderer_, texture_, nullptr, &p);
  sdl->RenderPresent(renderer_);
  // The host's pointer gives way to the driver's own while that is shown.
  sdl->ShowCursor(cursor.shown ? SDL_DISABLE : SDL_ENABLE);

  lastDraw_ = now;
  lastVideo_ = video;
  lastMouse_ = mouseCount;
  lastCursor_ = o.cursorVisible;
  lastBlink_ = o.blinkVisible;
  dirty_ = false;
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(Machine& m, const std::string& title) {
  sdl = &LoadSdl();
  return std::make_unique<WindowFrontEnd>(m, title);
}

}  // namespace pc::host

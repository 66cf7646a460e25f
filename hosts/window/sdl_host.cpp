// The window backend. The game runs on the main thread and calls in here
// whenever it waits or polls; every such call also serves the window
// (repaints, resizes, keys), so the game never needs a loop of its own.
#include "hosts/window/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/desktop_window.h"
#include "hosts/window/notice_bar.h"
#include "hosts/window/quiet_stderr.h"
#include "hosts/window/screenshots.h"
#include "hosts/window/sdl_speaker.h"
#include "hosts/shared/window_geometry.h"
#include "hosts/shared/text_input.h"
#include "hosts/window/window_settings.h"

namespace platform::sdl {
namespace {

// The DOS codes of the keys that type no text.
struct ControlKey {
    SDL_Keycode key;
    char ch;
    std::uint8_t scan;
};
constexpr ControlKey ControlKeys[] = {
    {SDLK_RETURN, 13, 0},   {SDLK_KP_ENTER, 13, 0}, {SDLK_ESCAPE, 27, 0},
    {SDLK_BACKSPACE, 8, 0}, {SDLK_TAB, 9, 0},
    {SDLK_F1, 0, 59},       {SDLK_F2, 0, 60},       {SDLK_F3, 0, 61},
    {SDLK_F4, 0, 62},       {SDLK_F5, 0, 63},       {SDLK_F6, 0, 64},
    {SDLK_F7, 0, 65},       {SDLK_F8, 0, 66},       {SDLK_F9, 0, 67},
    {SDLK_F10, 0, 68},
    {SDLK_HOME, 0, 71},     {SDLK_UP, 0, 72},       {SDLK_PAGEUP, 0, 73},
    {SDLK_LEFT, 0, 75},     {SDLK_RIGHT, 0, 77},    {SDLK_END, 0, 79},
    {SDLK_DOWN, 0, 80},     {SDLK_PAGEDOWN, 0, 81}, {SDLK_INSERT, 0, 82},
    {SDLK_DELETE, 0, 83},
};
// The keypad's cursor keys while Num Lock is off.
constexpr ControlKey KeypadKeys[] = {
    {SDLK_KP_7, 0, 71}, {SDLK_KP_8, 0, 72}, {SDLK_KP_9, 0, 73}, {SDLK_KP_4, 0, 75},
    {SDLK_KP_6, 0, 77}, {SDLK_KP_1, 0, 79}, {SDLK_KP_2, 0, 80}, {SDLK_KP_3, 0, 81},
    {SDLK_KP_0, 0, 82}, {SDLK_KP_PERIOD, 0, 83},
};

// The title names the two keys that belong to the window, not the game.
constexpr const char* WindowTitle = "Zabro \u2014 Ctrl+Pause quits, Alt+Enter fullscreen";
constexpr const char* PlainWindowTitle = "Zabro - Ctrl+Pause quits, Alt+Enter fullscreen";

// While the game only polls the keyboard, a changed picture is shown at most
// this often; waits show it at once.
constexpr double PollPresentIntervalMs = 10;
// Event waits count whole milliseconds; the last stretch of a timed wait is
// a plain precise sleep.
constexpr double PreciseFinishMs = 2;
// How long after a fullscreen change the window's real size is watched.
constexpr double LayoutWatchMs = 1000, LayoutCheckIntervalMs = 20;
constexpr Rect WholePicture{0, 0, PictureWidth, PictureHeight};
// Parts of the enlarged picture up to this many pixels are enlarged by the
// program rather than drawn by the renderer.
constexpr int SmallestRenderedPart = 256 * 256;

// The smallest rectangle holding both.
Rect Union(const Rect& a, const Rect& b) {
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// How long the sound may take to play out at the end.
constexpr double SoundDrainLimitMs = 300;

bool IsInvisibleDriver(const char* driver) {
    if (!driver) return true;
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, name) == 0) return true;
    return false;
}

bool IsModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
           (key.keysym.mod & KMOD_ALT) != 0;
}

bool IsPrintScreen(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_PRINTSCREEN || key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN;
}

bool IsCtrlBreak(const SDL_KeyboardEvent& key) {
    SDL_Keycode k = key.keysym.sym;
    return (key.keysym.mod & KMOD_CTRL) != 0 &&
           (k == SDLK_PAUSE || k == SDLK_SCROLLLOCK || key.keysym.scancode == SDL_SCANCODE_PAUSE);
}

class SdlHost final : public Host {
public:
    SdlHost() : speaker_([this] { return Now(); }) {}
    ~SdlHost() override { Close(); }

    bool Open(const Options& options);

    struct Placement {
        Size size;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        bool fullscreen = false;
    };
    Placement PlaceWindow(const Options& options);

    double Now() override {
        return static_cast<double>(SDL_GetPerformanceCounter() - start_) / ticksPerMs_;
    }

    void SleepUntil(double deadline) override {
        for (;;) {
            Serve();
            double now = Now();
            double remaining = deadline - now;
            if (remaining <= 0) return;
            // A long wait wakes on the way to let the speaker rest, to blink
            // the cursor and to check the window's layout.
            double awake = std::min({remaining - PreciseFinishMs, speaker_.RestTime() - now,
                                     WakeForCursor() - now, NextLayoutCheck() - now, WakeForNotice() - now});
            int waitMs = static_cast<int>(std::max(awake, 1.0));
            SDL_Event event;
            if (remaining - PreciseFinishMs >= 1) {
                if (SDL_WaitEventTimeout(&event, waitMs)) Handle(event);
            } else {
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining));
            }
        }
    }

    void PollEvents() override {
        if (!firstFrameShown_) ShowIfChanged();   // as in Serve
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        CheckLayout();
        CheckNoticeBar();
        if (Now() - lastPresent_ >= PollPresentIntervalMs) ShowIfChanged();
        speaker_.Rest(Now());
        EndIfBroken();
    }

    void WaitForKeyEvent() override {
        for (;;) {
            Serve();
            if (!Keys().empty()) return;
            // A closed window brings no more keys.
            if (windowClosed_) Break(true);
            SDL_Event event;
            if (WaitForEvent(event)) Handle(event);
        }
    }

    void SpeakerOn(int hz, double at) override { speaker_.Change(hz, at); }
    void SpeakerOff(double at) override { speaker_.Change(0, at); }
    void ScreenChanged() override { screenChanged_ = true; }
    // In the title and, for a few seconds, in a bar over the picture, which
    // fullscreen shows too.
    void ShowNotice(const std::string& line) override {
        notice_ = ShownText(line, 200);
        noticeUntil_ = notice_.empty() ? 0 : Now() + NoticeBarShownMs;
        CheckNoticeBar();
        if (firstFrameShown_ && !windowGone_) ShowTitle();
    }

    void Finish(int) override {
        speaker_.Change(0, Now());
        if (window_ && !windowClosed_ && !InGraphicsMode()) HoldClosingScreen();
        speaker_.Close(SoundDrainLimitMs);
        Close();
    }

private:
    // Everything that is waiting, without blocking: events, then the picture.
    // The very first picture goes up before the events: handling the window's
    // first events asks the X server several questions, none of which the
    // picture needs.
    void Serve() {
        if (!firstFrameShown_) ShowIfChanged();
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        CheckLayout();
        CheckNoticeBar();
        ShowIfChanged();
        speaker_.Rest(Now());
        EndIfBroken();
    }

    bool NoticeBarWanted() { return !notice_.empty() && Now() < noticeUntil_; }
    // The window is drawn again when the bar comes or goes.
    void CheckNoticeBar() {
        if (noticeBarShown_ != NoticeBarWanted()) needRepaint_ = true;
    }
    // A wait wakes to take the bar away.
    double WakeForNotice() {
        return noticeBarShown_ ? noticeUntil_ : std::numeric_limits<double>::infinity();
    }

    // In text mode the cursor blinks: a wait wakes when its phase changes.
    double WakeForCursor() {
        return CursorShown() ? NextCursorBlink(Now()) : std::numeric_limits<double>::infinity();
    }

    // Blocks until the next event; wakes once on the way to let the speaker
    // rest or the cursor blink. False when it woke without an event.
    bool WaitForEvent(SDL_Event& event) {
        double rest = std::min({speaker_.RestTime(), WakeForCursor(), NextLayoutCheck(), WakeForNotice()});
        if (rest != std::numeric_limits<double>::infinity()) {
            int ms = std::max(1, static_cast<int>(std::ceil(rest - Now())));
            if (SDL_WaitEventTimeout(&event, ms)) return true;
            speaker_.Rest(Now());
            return false;
        }
        if (SDL_WaitEvent(&event)) return true;
        SDL_Delay(10);  // an error; should never happen, but do not spin
        return false;
    }

    // Ctrl-Break and a closed window end the game, but only from inside a
    // call the game made to wait or poll.
    void EndIfBroken() {
        if (ClosedElsewhere()) NoticeForeignClose();
        if (!breakPending_) return;
        breakPending_ = false;
        Break(windowClosed_);
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            windowClosed_ = true;
            breakPending_ = true;
            break;
        case SDL_SYSWMEVENT:
            if (ClosedElsewhere(event)) NoticeForeignClose();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_MOVED:
                RememberWindowPlace();
                if (IsFullscreen()) LayOutAnew();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                RememberWindowPlace();
                // A fullscreen window that moves or shows may not cover the
                // display (see CheckLayout).
                if (IsFullscreen()) LayOutAnew();
                needRepaint_ = true;
                break;
            default:
                break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            MarkUpscaledStale(WholePicture);
            needRepaint_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            DestroyTextures();
            CreatePictureTexture();
            screenChanged_ = true;
            needRepaint_ = true;
            break;
        case SDL_KEYDOWN:
            speaker_.Wake();
            HandleKeyDown(event.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(event.text.text);
            break;
        default:
            break;
        }
    }

    void HandleKeyDown(const SDL_KeyboardEvent& key) {
        const SDL_Keycode k = key.keysym.sym;
        const Uint16 mod = key.keysym.mod;
        if (IsAltEnter(key)) {
            if (!key.repeat) ToggleFullscreen();
            return;
        }
        if (IsPrintScreen(key)) {
            if (!key.repeat) SaveScreenshots(ShownPicture());
            return;
        }
        if (IsCtrlBreak(key)) {
            breakPending_ = true;
            return;
        }
        // Ctrl and a letter types its control code, as on DOS (Ctrl-C is 3).
        if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && k >= SDLK_a && k <= SDLK_z) {
            Keys().push_back({static_cast<char>(k - SDLK_a + 1), 0});
            return;
        }
        for (const ControlKey& c : ControlKeys) {
            if (c.key == k) {
                Keys().push_back({c.ch, c.scan});
                return;
            }
        }
        if (!(mod & KMOD_NUM)) {
            for (const ControlKey& c : KeypadKeys) {
                if (c.key == k) {
                    Keys().push_back({c.ch, c.scan});
                    return;
                }
            }
        }
    }

    // Typed characters arrive as UTF-8: each one the PC character set has is
    // the key of its byte, anything else types nothing (control keys come as
    // key events only, as in a key script).
    void HandleText(const char* text) {
        for (char c : KeysFromText(text)) Keys().push_back({c, 0});
    }

    void ToggleFullscreen() {
        bool full = IsFullscreen();
        if (!full) RememberWindowPlace();
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
        fullscreenToggled_ = true;
        LayOutAnew();
    }

    bool IsFullscreen() const {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    // The window system resizes the window after a fullscreen change, and
    // without a window manager SDL may never hear of it (the picture stayed
    // cropped and zoomed). For a while after every change the real size is
    // compared with SDL's and with the one the picture was laid out for.
    void LayOutAnew() {
        layoutWatchUntil_ = Now() + LayoutWatchMs;
        needRepaint_ = true;
    }

    double NextLayoutCheck() {
        double now = Now();
        return now <= layoutWatchUntil_ ? now + LayoutCheckIntervalMs
                                        : std::numeric_limits<double>::infinity();
    }

    void CheckLayout() {
        if (!window_ || Now() > layoutWatchUntil_) return;
        SDL_Rect actual{};
        if (!ActualWindowPlace(window_, actual)) return;
        if (IsFullscreen()) {
            // Without a window manager nobody makes the window cover the display.
            SDL_Rect display{};
            int index = SDL_GetWindowDisplayIndex(window_);
            if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0 &&
                !SDL_RectEquals(&actual, &display)) {
                PutWindowAt(window_, display);
                movedForFullscreen_ = true;
                LayOutAnew();   // until the window system has done it
            }
        } else {
            if (movedForFullscreen_) {   // and back where the window was
                int x = 0, y = 0;
                SDL_GetWindowPosition(window_, &x, &y);
                PutWindowAt(window_, {place_.x.value_or(x), place_.y.value_or(y), place_.width,
                                      place_.height});
                movedForFullscreen_ = false;
                return;
            }
            int width = 0, height = 0;
            SDL_GetWindowSize(window_, &width, &height);
            if (actual.w != width || actual.h != height) SDL_SetWindowSize(window_, actual.w, actual.h);
        }
        if (actual.w != laidOut_.w || actual.h != laidOut_.h) needRepaint_ = true;
    }

    // The picture as the window shows it now, in palette indices.
    std::span<const std::uint8_t> ShownPicture() {
        RenderVisible(indices_);
        return indices_;
    }

    // Another program destroyed the window: a close, with nothing more to
    // ask of the window.
    void NoticeForeignClose() {
        if (windowGone_) return;
        windowGone_ = windowClosed_ = true;
        breakPending_ = true;
    }

    // The windowed size and place, kept while fullscreen hides them.
    void RememberWindowPlace() {
        if (!window_ || windowGone_ || IsFullscreen()) return;
        if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
        SDL_GetWindowSize(window_, &place_.width, &place_.height);
        // Some desktops (Wayland) neither tell nor take a window's place.
        if (!PlaceIsKnown()) return;
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        place_.x = x;
        place_.y = y;
    }

    static bool PlaceIsKnown() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !driver || std::strcmp(driver, "wayland") != 0;
    }

    // What the next run starts with: the window as it is now, except what
    // the command line set and the player left alone.
    void SaveWindowSettings() {
        RememberWindowPlace();
        WindowSettings next = place_;
        next.fullscreen = fullscreenAtEnd_;
        if (scaleFromCommandLine_ && place_.width == openedSize_.w && place_.height == openedSize_.h) {
            next.width = remembered_.width;
            next.height = remembered_.height;
            next.x = remembered_.x;
            next.y = remembered_.y;
        }
        if (fullscreenFromCommandLine_ && !fullscreenToggled_) next.fullscreen = remembered_.fullscreen;
        SaveSettings(settingsPath_, next);
    }

    // The closing text screen stays until a key is pressed or the window is
    // closed; keys typed before it appeared do not count.
    void HoldClosingScreen() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        for (;;) {
            if (windowGone_ || ClosedElsewhere()) return;
            CheckLayout();
            ShowIfChanged();
            if (!WaitForEvent(event)) continue;
            if (event.type == SDL_QUIT) return;
            if (event.type == SDL_KEYDOWN && !event.key.repeat && !IsAltEnter(event.key) &&
                !IsPrintScreen(event.key) && (IsCtrlBreak(event.key) || !IsModifier(event.key.keysym.sym)))
                return;
            Handle(event);
        }
    }

    void ShowIfChanged() {
        if (!renderer_) return;
        std::uint64_t version = ScreenVersion();
        bool changed = screenChanged_ || version != shownVersion_ ||
                       (CursorShown() && CursorBlinkOn(Now()) != shownCursorOn_);
        if (!changed && !needRepaint_) return;
        Rect part;
        if (changed) {
            shownVersion_ = version;
            screenChanged_ = false;
            part = Upload();
        }
        // A window showing all but what changed takes only that part: a
        // blink of the cursor is one character cell.
        if (!needRepaint_ && firstFrameShown_ && (part.w == 0 || PresentPart(part))) {
            if (part.w != 0) lastPresent_ = Now();
            return;
        }
        Present();
        needRepaint_ = false;
        lastPresent_ = Now();
        if (!firstFrameShown_) FinishStartUp();
    }

    // What the window can do without until its first picture is up: the
    // smallest size to keep to, the enlarged picture (the first frame shows
    // the picture directly, the frame after it as ever after), the icons,
    // the title with its dash, and the sound card, which may take a tenth of
    // a second to find out there is none.
    void FinishStartUp() {
        firstFrameShown_ = true;
        SDL_SetWindowMinimumSize(window_, LogicalWidth / 2, LogicalHeight / 2);
        Present();
        SetWindowIcons(window_);
        ShowTitle();
        speaker_.Open();
    }

    // The title, with the notice in place of the keys' hint while there is one.
    void ShowTitle() {
        if (notice_.empty()) {
            SetWindowTitle(window_, WindowTitle, PlainWindowTitle);
            return;
        }
        SetWindowTitle(window_, ("Zabro \u2014 " + notice_).c_str(), ("Zabro - " + notice_).c_str());
    }

    // The visible picture for the texture, in palette indices: only the
    // part that differs from what the texture holds (or is to hold, for it
    // is written only before the renderer next draws from it). That part,
    // or none when nothing differs.
    Rect Upload() {
        if (!picture_) return {};
        shownCursorOn_ = CursorBlinkOn(Now());
        RenderVisible(indices_, shownCursorOn_);
        const Rect part = uploadedValid_ ? ChangedPart(uploaded_, indices_) : WholePicture;
        if (part.w == 0) return part;
        for (int y = part.y; y < part.y + part.h; ++y) {
            const std::size_t from = static_cast<std::size_t>(y) * PictureWidth + static_cast<std::size_t>(part.x);
            std::copy_n(&indices_[from], part.w, &uploaded_[from]);
        }
        uploadedValid_ = true;
        pictureStale_ = pictureStale_.w == 0 ? part : Union(pictureStale_, part);
        MarkUpscaledStale(part);
        return part;
    }

    // The texture brought up to date with the picture: palette indices to
    // EGA colours, in the part that changed.
    void WritePicture() {
        const Rect part = pictureStale_;
        if (!picture_ || part.w == 0) return;
        pictureStale_ = {};
        void* pixels = nullptr;
        int pitch = 0;
        const SDL_Rect area{part.x, part.y, part.w, part.h};
        if (SDL_LockTexture(picture_, &area, &pixels, &pitch) != 0) return;
        for (int y = 0; y < part.h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            const std::size_t from = static_cast<std::size_t>(part.y + y) * PictureWidth + static_cast<std::size_t>(part.x);
            for (int x = 0; x < part.w; ++x) row[x] = 0xFF000000u | EgaRgb[uploaded_[from + x] & 15];
        }
        SDL_UnlockTexture(picture_);
    }

    // The enlarged picture is brought up to date in this part, before it is
    // next shown.
    void MarkUpscaledStale(const Rect& part) {
        upscaledStale_ = upscaledStale_.w == 0 ? part : Union(upscaledStale_, part);
    }

    // Only the part of the picture that changed, into the window as it is,
    // where nothing else needs showing and the window can show a part.
    bool PresentPart(const Rect& part) {
        if (!presentsParts_ || noticeBarShown_ || 2 * part.w * part.h > PictureWidth * PictureHeight) return false;
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        if (laidOut_ != Size{outputWidth, outputHeight} || Now() <= layoutWatchUntil_) return false;
        const Rect fit = FitPicture(outputWidth, outputHeight);
        const Rect reach = PartInWindow(part, fit);
        const SDL_Rect destination{fit.x, fit.y, fit.w, fit.h}, clip{reach.x, reach.y, reach.w, reach.h};
        // A part shown before over the same picture (the cursor blinks
        // between two) is put back as it was drawn, without the renderer.
        const Rect area = PictureAround(reach, fit);
        for (ShownPart& shown : shownParts_) {
            if (!putsPixels_ || shown.reach != reach || shown.fit != fit || !shown.Holds(uploaded_, area)) continue;
            if (PutWindowPixels(window_, clip, shown.pixels.data())) return true;
            putsPixels_ = false;
        }
        SDL_RenderSetClipRect(renderer_, &clip);
        SDL_RenderCopy(renderer_, ShownTexture(fit), nullptr, &destination);
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (putsPixels_) KeepShownPart(reach, fit, area, clip);
        if (ShowWindowPart(window_, renderer_, clip)) return true;
        presentsParts_ = false;   // and the whole picture is drawn again
        return false;
    }

    // A part of the window as the renderer drew it, and the part of the
    // picture it was drawn from.
    struct ShownPart {
        Rect reach, fit, area;
        std::vector<std::uint8_t> picture;   // area's pixels, row after row
        std::vector<std::uint32_t> pixels;   // reach's, ARGB
        bool Holds(const std::vector<std::uint8_t>& now, const Rect& of) const {
            if (of != area) return false;
            for (int y = 0; y < area.h; ++y)
                if (std::memcmp(&picture[static_cast<std::size_t>(y * area.w)],
                                &now[static_cast<std::size_t>(area.y + y) * PictureWidth + area.x],
                                static_cast<std::size_t>(area.w)) != 0)
                    return false;
            return true;
        }
    };

    // The picture's pixels that the window's pixels in reach are drawn
    // from: those they cover, and one more each side for the smoothing.
    static Rect PictureAround(const Rect& reach, const Rect& fit) {
        auto span = [](int from, int length, int to, int size, int picture, int& start, int& extent) {
            const long long first = static_cast<long long>(from - to) * picture / size - 1;
            const long long end = (static_cast<long long>(from - to + length) * picture + size - 1) / size + 1;
            start = static_cast<int>(std::max(first, 0LL));
            extent = static_cast<int>(std::min(end, static_cast<long long>(picture))) - start;
        };
        Rect area;
        span(reach.x, reach.w, fit.x, fit.w, PictureWidth, area.x, area.w);
        span(reach.y, reach.h, fit.y, fit.h, PictureHeight, area.y, area.h);
        return area;
    }

    // What the renderer drew in the part, read back, for the next time.
    void KeepShownPart(const Rect& reach, const Rect& fit, const Rect& area, const SDL_Rect& clip) {
        ShownPart& kept = shownParts_[nextShownPart_];
        nextShownPart_ = (nextShownPart_ + 1) % shownParts_.size();
        kept.reach = reach, kept.fit = fit, kept.area = area;
        kept.pixels.resize(static_cast<std::size_t>(clip.w) * static_cast<std::size_t>(clip.h));
        if (SDL_RenderReadPixels(renderer_, &clip, SDL_PIXELFORMAT_ARGB8888, kept.pixels.data(), clip.w * 4) != 0) {
            kept.reach = {};   // matches nothing
            return;
        }
        kept.picture.resize(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
        for (int y = 0; y < area.h; ++y)
            std::copy_n(&uploaded_[static_cast<std::size_t>(area.y + y) * PictureWidth + area.x], area.w,
                        &kept.picture[static_cast<std::size_t>(y * area.w)]);
    }

    void Present() {
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        laidOut_ = {outputWidth, outputHeight};
        if (SDL_Rect actual{}; Now() <= layoutWatchUntil_ && ActualWindowPlace(window_, actual))
            laidOut_ = {actual.w, actual.h};
        const Rect fit = FitPicture(outputWidth, outputHeight);
        const SDL_Rect destination{fit.x, fit.y, fit.w, fit.h};
        SDL_Texture* shown = ShownTexture(fit);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (shown) SDL_RenderCopy(renderer_, shown, nullptr, &destination);
        noticeBarShown_ = NoticeBarWanted() && DrawNoticeBarOver(outputWidth, outputHeight);
        SDL_RenderPresent(renderer_);
    }

    // The notice's bar across the foot of the window, over the picture; its
    // texture is made again only when the line or the window's width changes.
    bool DrawNoticeBarOver(int outputWidth, int outputHeight) {
        const int scale = NoticeBarScale(outputHeight);
        if (!noticeBar_ || noticeBarLine_ != notice_ || noticeBarWidth_ != outputWidth || noticeBarScale_ != scale) {
            if (noticeBar_) SDL_DestroyTexture(noticeBar_);
            const NoticeBarPixels bar = DrawNoticeBar(notice_, outputWidth, scale);
            noticeBar_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, bar.width,
                                           bar.height);
            if (!noticeBar_) return false;
            SDL_SetTextureScaleMode(noticeBar_, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(noticeBar_, SDL_BLENDMODE_NONE);
            SDL_UpdateTexture(noticeBar_, nullptr, bar.argb.data(), bar.width * 4);
            noticeBarLine_ = notice_, noticeBarWidth_ = outputWidth, noticeBarScale_ = scale;
            noticeBarSize_ = {bar.width * scale, bar.height * scale};
        }
        const SDL_Rect at{0, outputHeight - noticeBarSize_.h, noticeBarSize_.w, noticeBarSize_.h};
        return SDL_RenderCopy(renderer_, noticeBar_, nullptr, &at) == 0;
    }

    // What is shown in the destination: the enlarged picture, brought up to
    // date where it is stale, or the picture itself (on the first frame, and
    // where the renderer cannot draw into textures).
    SDL_Texture* ShownTexture(const Rect& fit) {
        WritePicture();
        if (!picture_ || !firstFrameShown_ || !EnsureUpscaled(fit)) return picture_;
        if (upscaledStale_.w != 0) RefreshUpscaled(upscaledStale_);
        upscaledStale_ = {};
        return upscaled_;
    }

    // The enlarged picture brought up to date in a part: a small part (the
    // cursor's cell) enlarged here, pixel by pixel, sparing the renderer a
    // pass into the texture; the rest by the renderer.
    void RefreshUpscaled(const Rect& part) {
        const Multiples m = upscaledMultiples_;
        const SDL_Rect from{part.x, part.y, part.w, part.h}, to{part.x * m.x, part.y * m.y, part.w * m.x, part.h * m.y};
        if (uploadedValid_ && to.w * to.h <= SmallestRenderedPart) {
            enlarged_.resize(static_cast<std::size_t>(to.w) * static_cast<std::size_t>(to.h));
            std::uint32_t* out = enlarged_.data();
            for (int y = 0; y < to.h; ++y) {
                const std::uint8_t* source = &uploaded_[static_cast<std::size_t>(part.y + y / m.y) * PictureWidth + part.x];
                for (int x = 0; x < to.w; ++x) *out++ = 0xFF000000u | EgaRgb[source[x / m.x] & 15];
            }
            if (SDL_UpdateTexture(upscaled_, &to, enlarged_.data(), to.w * 4) == 0) return;
        }
        SDL_SetRenderTarget(renderer_, upscaled_);
        SDL_RenderCopy(renderer_, picture_, &from, &to);
        SDL_SetRenderTarget(renderer_, nullptr);
    }

    // The nearest-neighbour enlargement for this destination; false when the
    // renderer cannot draw into textures (the picture is then shown directly).
    bool EnsureUpscaled(const Rect& destination) {
        if (!targetsSupported_) return false;
        Multiples wanted = UpscaleMultiples(destination, maxTextureWidth_, maxTextureHeight_);
        if (upscaled_ && wanted == upscaledMultiples_) return true;
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      PictureWidth * wanted.x, PictureHeight * wanted.y);
        if (!upscaled_) {
            targetsSupported_ = false;
            return false;
        }
        SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(upscaled_, SDL_BLENDMODE_NONE);
        upscaledMultiples_ = wanted;
        MarkUpscaledStale(WholePicture);
        return true;
    }

    bool CreatePictureTexture() {
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     PictureWidth, PictureHeight);
        if (!picture_) return false;
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
        uploadedValid_ = false;
        pictureStale_ = {};
        return true;
    }

    void DestroyTextures() {
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        if (picture_) SDL_DestroyTexture(picture_);
        if (noticeBar_) SDL_DestroyTexture(noticeBar_);
        upscaled_ = picture_ = noticeBar_ = nullptr;
        upscaledMultiples_ = {0, 0};
    }

    void Close() {
        speaker_.Close(0);
        if (!sdlStarted_) return;
        if (window_) {
            if (!windowGone_) fullscreenAtEnd_ = IsFullscreen();
            SaveWindowSettings();
        }
        DestroyTextures();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) {
            SDL_DestroyWindow(window_);
            WindowDestroyed();
        }
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
        sdlStarted_ = false;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;   // 640 x 350 in EGA colours
    SDL_Texture* upscaled_ = nullptr;  // the picture enlarged by whole multiples
    Multiples upscaledMultiples_{0, 0};
    bool targetsSupported_ = false;
    int maxTextureWidth_ = 0, maxTextureHeight_ = 0;
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(PictureWidth * PictureHeight);
    std::vector<std::uint8_t> uploaded_ = std::vector<std::uint8_t>(PictureWidth * PictureHeight);   // in picture_
    bool uploadedValid_ = false;
    Rect pictureStale_;   // the part of picture_ behind uploaded_
    bool presentsParts_ = true;   // until the window is found not to
    std::vector<std::uint32_t> enlarged_;   // a small part of upscaled_, on its way
    std::array<ShownPart, 2> shownParts_{};   // the cursor's cell on and off
    std::size_t nextShownPart_ = 0;
    bool putsPixels_ = true;   // until the window is found not to take them

    std::uint64_t shownVersion_ = 0;
    bool shownCursorOn_ = true;
    bool screenChanged_ = true;
    bool needRepaint_ = true;
    Rect upscaledStale_ = WholePicture;   // the part of upscaled_ behind picture_
    double lastPresent_ = -1e9;
    std::string notice_;   // the title's notice, "" for none
    double noticeUntil_ = 0;   // the bar over the picture shows it until then
    bool noticeBarShown_ = false;   // in the window as last presented
    SDL_Texture* noticeBar_ = nullptr;
    std::string noticeBarLine_;     // what noticeBar_ was drawn for
    int noticeBarWidth_ = 0, noticeBarScale_ = 0;
    Size noticeBarSize_;            // enlarged
    bool firstFrameShown_ = false;

    bool breakPending_ = false;
    bool windowClosed_ = false;
    bool windowGone_ = false;   // destroyed by another program
    double layoutWatchUntil_ = -1;
    Size laidOut_;              // the window size the picture was last laid out for
    bool movedForFullscreen_ = false;

    std::string settingsPath_;
    WindowSettings remembered_;      // as read at the start
    WindowSettings place_;           // the windowed size and place as it is now
    Size openedSize_;
    bool scaleFromCommandLine_ = false, fullscreenFromCommandLine_ = false;
    bool fullscreenToggled_ = false, fullscreenAtEnd_ = false;

    Uint64 start_ = 0;
    double ticksPerMs_ = 1;
    bool sdlStarted_ = false;
    SdlSpeaker speaker_;
};

// Where the window opens: the command line first, then what the last run
// left, then the largest whole multiple that fits the desktop.
SdlHost::Placement SdlHost::PlaceWindow(const Options& options) {
    scaleFromCommandLine_ = options.scale > 0;
    fullscreenFromCommandLine_ = options.fullscreen;
    Placement placement;
    // A --scale asks for a window of that size, so it also leaves a
    // remembered fullscreen; --fullscreen asks for fullscreen.
    placement.fullscreen = options.fullscreen || (remembered_.fullscreen && !scaleFromCommandLine_);
    SDL_Rect usable{};
    const bool knowDesktop = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (scaleFromCommandLine_) {
        const Size wanted{LogicalWidth * options.scale, LogicalHeight * options.scale};
        placement.size = knowDesktop ? FitWindow(wanted, usable.w, usable.h) : wanted;
        if (placement.size != wanted)
            std::fprintf(stderr,
                         "zabro: --scale %d (%d x %d) is larger than the desktop; the window is %d x %d\n",
                         options.scale, wanted.w, wanted.h, placement.size.w, placement.size.h);
        return placement;
    }
    if (remembered_.width > 0) {
        placement.size = {remembered_.width, remembered_.height};
        if (knowDesktop) {
            placement.size.w = std::clamp(placement.size.w, LogicalWidth / 2, std::max(usable.w, LogicalWidth / 2));
            placement.size.h = std::clamp(placement.size.h, LogicalHeight / 2,
                                          std::max(usable.h - WindowFrameAllowance, LogicalHeight / 2));
        }
        // The old place only while the whole window is still on a display.
        if (remembered_.x && remembered_.y) {
            const SDL_Rect wanted{*remembered_.x, *remembered_.y, placement.size.w, placement.size.h};
            for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
                SDL_Rect bounds{}, both{};
                if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 &&
                    SDL_IntersectRect(&bounds, &wanted, &both) && SDL_RectEquals(&both, &wanted)) {
                    placement.x = wanted.x;
                    placement.y = wanted.y;
                    break;
                }
            }
        }
        return placement;
    }
    const int scale = knowDesktop ? DefaultWindowScale(usable.w, usable.h) : 1;
    placement.size = {LogicalWidth * scale, LogicalHeight * scale};
    return placement;
}

bool SdlHost::Open(const Options& options) {
    start_ = SDL_GetPerformanceCounter();
    ticksPerMs_ = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    GuardAgainstWindowErrors();
    bool started;
    {
        QuietStderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!started) {
        std::fprintf(stderr, "zabro: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    sdlStarted_ = true;
    // Without a display SDL settles for a driver that shows nothing; a window
    // nobody can see would wait for keys forever. Asked for by name, it may.
    if (!SDL_getenv("SDL_VIDEODRIVER") && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        std::fprintf(stderr, "zabro: cannot open a window: no display found\n");
        Close();
        return false;
    }

    settingsPath_ = SettingsPath();
    remembered_ = LoadSettings(settingsPath_);
    const Placement placement = PlaceWindow(options);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (placement.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // SDL cannot put the dash in the title in every locale: the plain title
    // until the first frame is up (see FinishStartUp).
    window_ = SDL_CreateWindow(PlainWindowTitle, placement.x, placement.y, placement.size.w,
                               placement.size.h, flags);
    if (window_) {
        openedSize_ = placement.size;
        place_.width = placement.size.w;
        place_.height = placement.size.h;
        // No vsync: presenting must never hold up the game's clock.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_ || !CreatePictureTexture()) {
        std::fprintf(stderr, "zabro: cannot open a window: %s\n", SDL_GetError());
        Close();
        return false;
    }
    // Only now: making the renderer may have put a new window in place of
    // the first.
    WatchForForeignClose(window_);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        targetsSupported_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        maxTextureWidth_ = info.max_texture_width;
        maxTextureHeight_ = info.max_texture_height;
    }
    if (placement.fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        LayOutAnew();
    }
    SDL_StartTextInput();
    // Nothing is shown until the game has drawn: no black frame before the
    // title. The rest of the start waits for that first frame.
    return true;
}

}  // namespace

std::unique_ptr<platform::Host> CreateHost(const Options& options) {
    auto host = std::make_unique<SdlHost>();
    if (!host->Open(options)) return nullptr;
    return host;
}

}  // namespace platform::sdl

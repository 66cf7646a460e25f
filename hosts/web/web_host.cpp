// The browser backend. The game's blocking loop runs unchanged: every wait
// and every key wait hands the page back to the browser (the build unwinds
// and later resumes the game's stack), which then delivers keys, audio
// blocks and resizes through the callbacks below.
#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "hosts/shared/text_input.h"
#include "hosts/shared/window_geometry.h"
#include "hosts/web/web_keys.h"
#include "hosts/web/web_speaker.h"

namespace platform::web {
namespace {

using platform::sdl::FitPicture;
using platform::sdl::Multiples;
using platform::sdl::Rect;
using platform::sdl::UpscaleMultiples;

// A key wait wakes on a key; this is only its safety net.
constexpr double KeyWaitSliceMs = 250;
// A game that only polls still hands the page back this often, so keys
// arrive and the picture is shown.
constexpr double PollYieldIntervalMs = 10;
// How long the sound may take to play out at the end.
constexpr double SoundDrainLimitMs = 300;
// The largest canvas a browser reliably draws into.
constexpr int MaxCanvasSide = 16384;

void (*keyWaitObserver)() = nullptr;

// The picture's pixels for the canvas: EGA colours as RGBA bytes.
constexpr std::uint32_t CanvasColour(std::uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Sleeps until ms have passed or a key or Ctrl-Break arrives.
EM_ASYNC_JS(void, WaitForWake, (double ms), {
    await new Promise((resolve) => {
        const wake = () => {
            clearTimeout(timer);
            Module.zabroWake = null;
            resolve();
        };
        const timer = setTimeout(wake, ms);
        Module.zabroWake = wake;
    });
});

EM_JS(void, Wake, (), {
    if (Module.zabroWake) Module.zabroWake();
});

// What the page (and a test driving it) can see of the game: whether it
// waits for a key, how many key waits it has begun and when the first began.
EM_JS(void, ReportWaitingForKey, (int waiting), {
    const state = Module.zabroState || (Module.zabroState = {waitingForKey: false, keyWaits: 0});
    state.waitingForKey = !!waiting;
    if (waiting && state.keyWaits++ === 0) state.firstWaitAt = performance.now();
});

EM_JS(void, ReportEnd, (int status), {
    const state = Module.zabroState || (Module.zabroState = {});
    state.waitingForKey = false;
    state.ended = true;
    state.status = status;
    if (Module.setNotice) Module.setNotice('The game has ended. Reload the page to play again.');
});

EM_JS(void, ToggleFullscreen, (), {
    if (Module.toggleFullscreen) Module.toggleFullscreen();
});

// The canvas's size in device pixels (the page keeps it at its shown size).
EM_JS(void, CanvasSize, (int* width, int* height), {
    const canvas = Module.canvas;
    HEAP32[width >> 2] = canvas ? canvas.width : 0;
    HEAP32[height >> 2] = canvas ? canvas.height : 0;
});

// The 640 x 350 picture, kept in a canvas of its own.
EM_JS(void, PutPicture, (const std::uint8_t* rgba, int width, int height), {
    let picture = Module.zabroPicture;
    if (!picture) {
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d', {alpha: false});
        picture = Module.zabroPicture = {
            canvas: canvas, context: context, image: context.createImageData(width, height),
            upscaled: document.createElement('canvas'), stale: true
        };
    }
    picture.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    picture.context.putImageData(picture.image, 0, 0);
    picture.stale = true;
});

// The picture onto the page: enlarged by whole multiples with nearest
// neighbour, then smoothly into its 4:3 place; black around it.
EM_JS(void, DrawPicture, (int x, int y, int w, int h, int wide, int high), {
    const picture = Module.zabroPicture;
    const canvas = Module.canvas;
    if (!picture || !canvas) return;
    const upscaled = picture.upscaled;
    if (upscaled.width !== wide || upscaled.height !== high) {
        upscaled.width = wide;
        upscaled.height = high;
        picture.stale = true;
    }
    if (picture.stale) {
        const context = upscaled.getContext('2d', {alpha: false});
        context.imageSmoothingEnabled = false;
        context.drawImage(picture.canvas, 0, 0, wide, high);
        picture.stale = false;
    }
    const context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(upscaled, x, y, w, h);

    const now = performance.now();
    const stats = Module.zabroFrames || (Module.zabroFrames = {count: 0, keyToFrame: []});
    stats.count++;
    if (stats.firstAt === undefined) stats.firstAt = now;
    if (Module.lastKeyAt !== undefined) {
        stats.keyToFrame.push(now - Module.lastKeyAt);
        Module.lastKeyAt = undefined;
    }
    const scale = canvas.width / (canvas.clientWidth || canvas.width);
    stats.pictureRect = {x: x / scale, y: y / scale, width: w / scale, height: h / scale};
});

class WebHost final : public Host {
public:
    WebHost() : speaker_([this] { return Now(); }) {
        start_ = emscripten_get_now();
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &OnKeyDown);
        emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &OnKeyPress);
        ShowIfChanged();
    }

    double Now() override { return emscripten_get_now() - start_; }

    void SleepUntil(double deadline) override {
        for (;;) {
            Serve();
            double remaining = deadline - Now();
            if (remaining <= 0) return;
            // The browser's timers never fire early but may fire a few ms
            // late; the game clock keeps the deadlines, so lateness does not
            // add up. A page in the background is woken much later still:
            // the clock then starts again from the present, not with a rush.
            Yield(std::ceil(std::min(remaining, UntilCursorBlinks())));
        }
    }

    void PollEvents() override {
        if (Now() - lastYield_ >= PollYieldIntervalMs) {
            ShowIfChanged();
            Yield(0);
        }
        EndIfBroken();
    }

    void WaitForKeyEvent() override {
        Serve();
        if (!Keys().empty()) return;
        if (keyWaitObserver) keyWaitObserver();
        ReportWaitingForKey(1);
        do {
            WaitForWake(std::min<double>(KeyWaitSliceMs, std::ceil(UntilCursorBlinks())));
            lastYield_ = Now();
            Serve();
        } while (Keys().empty());
        ReportWaitingForKey(0);
    }

    void SpeakerOn(int hz, double at) override { speaker_.Change(hz, at); }
    void SpeakerOff(double at) override { speaker_.Change(0, at); }
    void ScreenChanged() override { screenChanged_ = true; }

    // The closing screen stays on the page; the keys go back to the browser.
    void Finish(int status) override {
        speaker_.Change(0, Now());
        ShowIfChanged();
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
        emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
        double until = std::min(speaker_.PlayedOutAt(), Now() + SoundDrainLimitMs);
        while (Now() < until) Yield(std::ceil(until - Now()));
        speaker_.Close();
        ReportEnd(status);
    }

    // Keys from the page's buttons and text field.
    void QueueKeys(std::string_view keys) {
        speaker_.Start();  // a tap lets the page make sound, as a key does
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0 && i + 1 < keys.size()) {
                Keys().push_back({0, static_cast<std::uint8_t>(keys[++i])});
            } else {
                Keys().push_back({keys[i], 0});
            }
        }
        if (!keys.empty()) Wake();
    }

    // The page changed size: the same picture in its new place.
    void Present() {
        if (!pictureShown_) return;
        int width = 0, height = 0;
        CanvasSize(&width, &height);
        if (width <= 0 || height <= 0) return;
        const Rect fit = FitPicture(width, height);
        const Multiples multiples = UpscaleMultiples(fit, MaxCanvasSide, MaxCanvasSide);
        DrawPicture(fit.x, fit.y, fit.w, fit.h, ScreenWidth * multiples.x, ScreenHeight * multiples.y);
    }

private:
    void Yield(double ms) {
        emscripten_sleep(static_cast<unsigned>(ms));
        lastYield_ = Now();
    }

    void Serve() {
        ShowIfChanged();
        EndIfBroken();
    }

    // Ctrl-Break ends the game, but only from inside a call the game made to
    // wait or poll.
    void EndIfBroken() {
        if (!breakPending_) return;
        breakPending_ = false;
        Break();
    }

    // In text mode the cursor blinks: a wait ends when its phase changes.
    double UntilCursorBlinks() {
        if (!CursorShown()) return std::numeric_limits<double>::infinity();
        return std::max(1.0, NextCursorBlink(Now()) - Now());
    }

    void ShowIfChanged() {
        std::uint64_t version = ScreenVersion();
        const bool cursorOn = CursorBlinkOn(Now());
        const bool blinked = CursorShown() && cursorOn != shownCursorOn_;
        if (!screenChanged_ && version == shownVersion_ && pictureShown_ && !blinked) return;
        shownVersion_ = version;
        screenChanged_ = false;
        shownCursorOn_ = cursorOn;
        RenderVisible(indices_, cursorOn);
        for (std::size_t i = 0; i < indices_.size(); ++i) rgba_[i] = Palette[indices_[i] & 15];
        PutPicture(reinterpret_cast<const std::uint8_t*>(rgba_.data()), ScreenWidth, ScreenHeight);
        pictureShown_ = true;
        Present();
    }

    // True when the key was the game's, so the browser must not act on it.
    bool KeyDown(const EmscriptenKeyboardEvent& event) {
        speaker_.Start();  // a key lets the page make sound
        KeyMeaning meaning = InterpretKeyDown(
            {event.key, event.code, event.ctrlKey != 0, event.altKey != 0, event.metaKey != 0});
        switch (meaning.action) {
        case KeyAction::Queue:
            Keys().push_back(meaning.event);
            break;
        case KeyAction::Break:
            breakPending_ = true;
            break;
        case KeyAction::ToggleFullscreen:
            if (!event.repeat) ToggleFullscreen();
            break;
        case KeyAction::PassOn:
            return false;
        }
        Wake();
        return true;
    }

    static EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* user) {
        return static_cast<WebHost*>(user)->KeyDown(*event);
    }

    static EM_BOOL OnKeyPress(int, const EmscriptenKeyboardEvent* event, void*) {
        std::optional<KeyEvent> key = InterpretCharacter(event->charCode);
        if (!key) return false;
        Keys().push_back(*key);
        Wake();
        return true;
    }

    static constexpr auto Palette = [] {
        std::array<std::uint32_t, 16> colours{};
        for (int i = 0; i < 16; ++i) colours[i] = CanvasColour(EgaRgb[i]);
        return colours;
    }();

    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(ScreenWidth * ScreenHeight);
    std::vector<std::uint32_t> rgba_ = std::vector<std::uint32_t>(ScreenWidth * ScreenHeight);
    std::uint64_t shownVersion_ = 0;
    bool shownCursorOn_ = true;
    bool screenChanged_ = true;
    bool pictureShown_ = false;
    bool breakPending_ = false;
    double start_ = 0;
    double lastYield_ = 0;
    WebSpeaker speaker_;
};

WebHost* pageHost = nullptr;

}  // namespace

Host& PageHost() {
    static WebHost host;
    pageHost = &host;
    return host;
}

void SetKeyWaitObserver(void (*observer)()) { keyWaitObserver = observer; }

void QueuePageKeys(std::string_view keys) {
    if (pageHost) pageHost->QueueKeys(keys);
}

}  // namespace platform::web

// Called by the page when the canvas changed size.
extern "C" EMSCRIPTEN_KEEPALIVE void zabro_present() {
    if (platform::web::pageHost) platform::web::pageHost->Present();
}

// A character typed into the page's text field: the key the window would
// type for it, é as 130.
extern "C" EMSCRIPTEN_KEEPALIVE void zabro_page_character(unsigned codePoint) {
    if (std::optional<char> key = platform::KeyFromCharacter(static_cast<char32_t>(codePoint)))
        platform::web::QueuePageKeys(std::string_view(&*key, 1));
}

// A key of the page's own (Enter, Backspace): its DOS code and scan code.
extern "C" EMSCRIPTEN_KEEPALIVE void zabro_page_key(int ch, int scan) {
    const char keys[2] = {static_cast<char>(ch), static_cast<char>(scan)};
    platform::web::QueuePageKeys(ch == 0 ? std::string_view(keys, 2) : std::string_view(keys, 1));
}

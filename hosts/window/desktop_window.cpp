// The desktop glue of the window: X11 where SDL runs on it, plain SDL else.
#include "hosts/window/desktop_window.h"

#include <SDL_syswm.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/window/icon_art.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace platform::sdl {
namespace {

// The surface only points at the vector's memory, so the pixels must outlive it. The pitch is in
// bytes: a 64-pixel row takes 256.
SDL_Surface* IconSurface(std::vector<std::uint32_t>& pixels, int size) {
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                              SDL_PIXELFORMAT_ARGB8888);
}

// SDL checks the version the caller put into info, so it is stamped before the call. The other
// fields may be read only after true.
bool SystemInfo(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The window being watched; errors about it mean it was destroyed.
Display* watchedDisplay = nullptr;
// 0 means no window has been watched yet. WindowDestroyed clears only the display, so late errors
// naming this id are still recognised.
Window watched = 0;
// Stays set until WatchForForeignClose starts on another window. While it is set, the functions
// that place, query or paint the window directly return early.
bool destroyed = false;
XErrorHandler previousHandler = nullptr;

// Only "no such window" about our own window counts as its destruction; once
// it is gone, the errors that follow are its echoes.
int OnXError(Display* display, XErrorEvent* error) {
    const bool aboutOurs = error->resourceid == watched &&
                           (error->error_code == BadWindow || error->error_code == BadDrawable);
    // Returning at all keeps the program running, since Xlib ignores the value and its default
    // handler exits. Once destroyed is set, errors about other resources end here too.
    if (watched != 0 && (destroyed || aboutOurs)) {
        destroyed = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// _NET_WM_ICON: width, height, then ARGB pixels, one after the other, each
// value a C long whatever its size.
bool SetX11Icons(const SDL_SysWMinfo& info) {
    std::vector<unsigned long> data;
    for (int size : WindowIconSizes) {
        data.push_back(static_cast<unsigned long>(size));
        data.push_back(static_cast<unsigned long>(size));
        for (std::uint32_t pixel : DrawIcon(size)) data.push_back(pixel);
    }
    Display* display = info.info.x11.display;
    Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    // The count is in elements, not bytes: the four sizes give 8 dimensions and 256 + 1024 + 2304
    // + 4096 pixels, 7688 in all.
    XChangeProperty(display, info.info.x11.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(display);
    return true;
}
#endif

}  // namespace

void SetWindowIcons(SDL_Window* window) {
    // SDL's own icon first: some desktops read only what it sets.
    constexpr int Largest = WindowIconSizes[std::size(WindowIconSizes) - 1];
    std::vector<std::uint32_t> pixels = DrawIcon(Largest);
    if (SDL_Surface* surface = IconSurface(pixels, Largest)) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // This must follow SDL_SetWindowIcon: on X11 SDL writes the same property, and would otherwise
    // replace the whole set with its single size.
    if (SystemInfo(window, info) && info.subsystem == SDL_SYSWM_X11) SetX11Icons(info);
#endif
}

// Size and position come from two separate requests to the X server. The place is complete only
// when this returns true.
bool ActualWindowPlace(SDL_Window* window, SDL_Rect& place) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (destroyed || !SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's corner (0, 0) is translated to root coordinates instead. The child is
    // an output the call demands; nothing uses it.
    if (!XTranslateCoordinates(display, info.info.x11.window, attributes.root, 0, 0, &place.x,
                               &place.y, &child))
        return false;
    place.w = attributes.width;
    place.h = attributes.height;
    return true;
#else
    (void)window, (void)place;
    return false;
#endif
}

void PutWindowAt(SDL_Window* window, const SDL_Rect& place) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (destroyed || !SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return;
    // Width and height must be positive: X refuses a zero size, and a negative one would turn into
    // a huge unsigned number.
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, place.x, place.y,
                      static_cast<unsigned>(place.w), static_cast<unsigned>(place.h));
    XFlush(info.info.x11.display);
#else
    (void)window, (void)place;
#endif
}

void SetWindowTitle(SDL_Window* window, const char* title, const char* plainTitle) {
    SDL_SetWindowTitle(window, title);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    // Comes after SDL's call so that this text is the one that stays. With format 8 the length
    // counts bytes, not characters, and leaves out the closing zero.
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XStoreName(display, xwindow, plainTitle);
    XFlush(display);
#else
    (void)plainTitle;
#endif
}

bool ShowWindowPart(SDL_Window* window, SDL_Renderer* renderer, const SDL_Rect& part) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // (The software renderer would show a part, but one drawn through a clip
    // is smoothed a little differently from the whole picture.)
    SDL_RendererInfo renderInfo{};
    // The name must match exactly, so SDL's OpenGL ES renderers are turned away as well.
    if (SDL_GetRendererInfo(renderer, &renderInfo) != 0 || !renderInfo.name ||
        std::strcmp(renderInfo.name, "opengl") != 0)
        return false;
    SDL_SysWMinfo info;
    if (destroyed || !SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Asked once for the renderer: whether the GL library has the copy.
    using CopySubBuffer = void (*)(Display*, Window, int, int, int, int);
    using QueryExtensions = const char* (*)(Display*, int);
    static SDL_Renderer* askedFor = nullptr;
    static CopySubBuffer copy = nullptr;
    Display* display = info.info.x11.display;
    // The renderer is noted before the lookup, so a failed lookup is remembered too and later
    // calls return false without asking again.
    if (askedFor != renderer) {
        askedFor = renderer;
        copy = nullptr;
        auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        const char* names = extensions ? extensions(display, DefaultScreen(display)) : nullptr;
        // The extension list decides, not the pointer: GLX may hand out a non-null address for a
        // function the driver does not support.
        if (names && std::strstr(names, "GLX_MESA_copy_sub_buffer"))
            copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    }
    if (!copy) return false;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return false;
    // SDL queues drawing commands; without the flush the back buffer could still lack what was
    // just drawn.
    SDL_RenderFlush(renderer);
    // GLX counts y from the bottom edge: in an output 480 high, a part at y 100 with height 50
    // starts at 480 - 100 - 50 = 330.
    copy(display, info.info.x11.window, part.x, height - part.y - part.h, part.w, part.h);   // from the bottom
    XFlush(display);
    return true;
#else
    (void)window, (void)renderer, (void)part;
    return false;
#endif
}

bool PutWindowPixels(SDL_Window* window, const SDL_Rect& part, const std::uint32_t* pixels) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (destroyed || !SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    // The window's visual, asked once for the window, and a drawing context
    // of its depth.
    static Window askedFor = 0;
    static Visual* visual = nullptr;
    static int depth = 0;
    static GC context = nullptr;
    // The answers are kept for as long as the window id stays the same. If the attributes cannot
    // be read, visual and context stay null, and each later call for this window is refused by the
    // check below.
    if (askedFor != xwindow) {
        askedFor = xwindow;
        XWindowAttributes attributes{};
        visual = XGetWindowAttributes(display, xwindow, &attributes) ? attributes.visual : nullptr;
        depth = attributes.depth;
        context = visual ? XCreateGC(display, xwindow, 0, nullptr) : nullptr;
    }
    // True or direct colour alike: whatever the window's colour map makes of
    // a pixel, it makes of the renderer's the same.
    if (!visual || !context || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return false;
    // The image wraps the caller's pixels without copying them. The const is cast away only to fit
    // the signature, as XPutImage just reads. Rows follow each other without padding, part.w * 4
    // bytes apart.
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                                 static_cast<unsigned>(part.w), static_cast<unsigned>(part.h), 32, part.w * 4);
    if (!image) return false;
    const std::uint32_t one = 1;
    // The first byte in memory of the number 1 is 1 only on a little-endian machine.
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&one) == 1;
    // XCreateImage takes its layout from the X server, which may pack depth 24 differently or, on
    // another machine, use the other byte order. The pixels go out only when both match; nothing
    // is converted here.
    const bool asTheyAre = image->bits_per_pixel == 32 && image->byte_order == (littleEndian ? LSBFirst : MSBFirst);
    if (asTheyAre)
        XPutImage(display, xwindow, context, image, 0, 0, part.x, part.y,
                  static_cast<unsigned>(part.w), static_cast<unsigned>(part.h));
    // XDestroyImage frees the data it points to as well, so the pointer is cleared first.
    image->data = nullptr;   // the caller's
    XDestroyImage(image);
    if (asTheyAre) XFlush(display);
    return asTheyAre;
#else
    (void)window, (void)part, (void)pixels;
    return false;
#endif
}

void GuardAgainstWindowErrors() {
#if defined(SDL_VIDEO_DRIVER_X11)
    XErrorHandler mine = OnXError;
    XErrorHandler before = XSetErrorHandler(mine);
    // On a second call the handler found is OnXError itself; saving it as the previous one would
    // make it call itself without end.
    if (before != mine) previousHandler = before;
#endif
}

void WatchForForeignClose(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!SystemInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    watchedDisplay = info.info.x11.display;
    // A new window starts afresh, even if the one before it was destroyed from outside.
    destroyed = false;
    // SDL leaves these events off by default; without them the destroy notice would never reach
    // ClosedElsewhere.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

void WindowDestroyed() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // The errors about the destroyed window are still on their way: take
    // them in while they are known for what they are.
    if (watched != 0 && watchedDisplay) XSync(watchedDisplay, False);
    // A second call then does nothing, rather than using a display that SDL may have closed.
    watchedDisplay = nullptr;
#endif
}

bool ClosedElsewhere(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg &&
        event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        // The id is compared because destroy notices for other windows can arrive as well.
        if (x.type == DestroyNotify && watched != 0 && x.xdestroywindow.window == watched)
            destroyed = true;
    }
#else
    (void)event;
#endif
    // The flag is returned whatever the event was, so a loss noticed earlier through an X error is
    // also reported here.
    return ClosedElsewhere();
}

bool ClosedElsewhere() {
#if defined(SDL_VIDEO_DRIVER_X11)
    return destroyed;
#else
    return false;
#endif
}

}  // namespace platform::sdl

// What the window needs from the desktop beyond SDL: the icon in every size
// the desktop may ask for, and surviving a window that another program
// destroys (a task manager, `xdotool windowclose`), which X reports as an
// error that would otherwise end the program on the spot.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::sdl {

// The icon at 16, 32, 48 and 64 pixels where the desktop takes several
// sizes (X11), else the largest.
void SetWindowIcons(SDL_Window* window);

// SDL turns a title into the C locale's characters, which have no dash:
// the desktop gets it in UTF-8, and older tools the plain one.
void SetWindowTitle(SDL_Window* window, const char* title, const char* plainTitle);

// The window's place on the screen as the window system has it (X11),
// which SDL may not have heard of yet; false where it cannot be asked.
bool ActualWindowPlace(SDL_Window* window, SDL_Rect& place);
// Moves and sizes the window itself, for when no window manager does.
void PutWindowAt(SDL_Window* window, const SDL_Rect& place);

// Shows the part of the window (pixels, from the top left) that the
// renderer drew since it last presented, and nothing else, where that can
// be done: OpenGL on X11 copying that part of its back buffer
// (GLX_MESA_copy_sub_buffer). False where it cannot; nothing is shown then.
bool ShowWindowPart(SDL_Window* window, SDL_Renderer* renderer, const SDL_Rect& part);

// Puts pixels (ARGB, rows of part.w) into a part of the window directly,
// past the renderer, where the window takes them as they are (X11, 24-bit
// true colour). False where it cannot; nothing is shown then.
bool PutWindowPixels(SDL_Window* window, const SDL_Rect& part, const std::uint32_t* pixels);

// Before SDL starts: SDL keeps the error handler it finds and puts it back
// when it ends, so ours stays in place through the whole run, and errors
// still on their way when SDL closes its display connections reach it.
void GuardAgainstWindowErrors();
// From here on, errors about this window mean it is gone, not that the
// program must die.
void WatchForForeignClose(SDL_Window* window);
// After SDL_DestroyWindow: the window is no longer watched.
void WindowDestroyed();
// True once the window was destroyed by someone else (seen as an error or as
// its destroy notice in a window-system event).
bool ClosedElsewhere(const SDL_Event& event);
bool ClosedElsewhere();

}  // namespace platform::sdl

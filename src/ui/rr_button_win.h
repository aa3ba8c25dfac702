#pragma once
// The round button control, window class "RRBUTTON": an owner-painted button
// with a rounded window region, its own face and text colours, up to four
// images (normal, hot, pressed, disabled), a pointer-over look, a checked
// state that every click flips, and the look of a link when asked. It is
// set up by the messages of ui/rr_button_state.h; WM_SETFONT, BM_SETIMAGE,
// BM_GETIMAGE, BM_GETCHECK, BM_SETCHECK and BM_CLICK work as on a push button.
//
// Each button keeps its record behind the pointer-sized first extra bytes of
// its window and frees it, with its brush, region, the images it loaded and
// the font it made, when the window is destroyed. A font given with
// WM_SETFONT stays the caller's; a BM_SETIMAGE handle stays the caller's.
// Images by name (1071 to 1074, lParam a Windows-1252 name of at most
// MAX_PATH characters) come from the program's resources, or from a file
// when the name contains "."; the last name is kept, cut to 39 characters.
//
// The four creation functions are exported from orv_k.exe under these exact
// names (no stdcall decoration), for other modules of the process; texts are
// Windows-1252. Threads: a button belongs to the thread that created it, like
// every window; the functions are called on that thread.

#include <windows.h>

namespace orv {

inline constexpr wchar_t kRrButtonClass[] = L"RRBUTTON";

// The cursor of a link button: the program's "HAND" cursor resource, or the
// system's hand when the program has none. Shared, never destroyed.
HCURSOR LinkCursor();

}  // namespace orv

extern "C" {

// Registers "RRBUTTON" as a process-global class. Registering again is
// harmless; true when the class is there afterwards.
BOOL WINAPI InitRRButtonClass();

// Registers the class and creates a round button, child `id` of `parent`.
// With in_dialog_units the place and size are dialog units of `parent`, or
// points (at 96 pixels per inch) when in_points is set too; otherwise pixels.
// Null on failure.
HWND WINAPI CreateRRButton(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                           DWORD extended_style, BOOL in_dialog_units, BOOL in_points);

// CreateRRButton, then up to three images by name (null for none): normal,
// hot, pressed. A name is an icon when it is an icon resource or a ".ico"
// file, else a bitmap. With a text the image sits at the middle left (image
// margin 4, text margin 20), without one in the centre.
HWND WINAPI MakeRRButton(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                         DWORD extended_style, BOOL in_dialog_units, BOOL in_points, const char* normal_image,
                         const char* hot_image, const char* pressed_image);

// A round button dressed as a link: the hand cursor, flat, the system button
// face, blue text that turns red while pressed, focus ring on, the images as
// MakeRRButton places them, and a bold, underlined copy of the default GUI
// font that this button owns.
HWND WINAPI MakeRRButtonURL(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                            DWORD extended_style, const char* normal_image, const char* hot_image,
                            const char* pressed_image, BOOL in_dialog_units);

}  // extern "C"

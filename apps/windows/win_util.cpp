/*
 * Implements the shared Win32 helpers as independent wrappers with no shared state.
 * Scale::ofSystem reads the screen's DPI once, and makeFont and the callers' Bounds turn designed
 * pixels into real pixels with it. The other helpers read window text, measure and place windows,
 * register classes, create child controls and build an item-less dialog template.
 */
#include "apps/windows/win_util.h"

#include <cstring>

namespace zorvik::win {

std::wstring windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra character for the terminator that GetWindowTextW always writes.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  // Trimmed to what was really copied: the text may have shortened since its length was read, and
  // a failed read (0) leaves an empty string.
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

Scale Scale::ofSystem() {
  HDC screen = GetDC(nullptr);
  // No screen DC, or a nonsense value, falls back to 96, where Scale leaves designed sizes
  // unchanged.
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return Scale(dpi > 0 ? dpi : 96);
}

// MulDiv rounds: 9 pt gives 12 px.
int pointsToPixels(int points) { return MulDiv(points, 96, 72); }

Font makeFont(const wchar_t* face, int pixelHeight, const Scale& scale) {
  // A negative height asks for the character height, not the cell height.
  return Font(CreateFontW(-scale(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          face));
}

void setFont(HWND window, HFONT font) { SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

RECT outerRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

SIZE outerSizeFor(HWND window, int width, int height, bool hasMenu) {
  RECT rect{0, 0, width, height};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The window's current styles decide the frame, so restyling later changes the result.
  AdjustWindowRectEx(&rect, style, hasMenu ? TRUE : FALSE, exStyle);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void registerWindowClass(HINSTANCE instance, const WindowClass& windowClass) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowClass.procedure;
  wc.hInstance = instance;
  if (windowClass.programIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // System colour brushes are passed as the colour index plus one.
  if (windowClass.dialogBackground) wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = windowClass.name;
  RegisterClassExW(&wc);
}

HWND createControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style, Bounds bounds,
                   DWORD exStyle) {
  // Controls are created in the parent's module instance.
  return CreateWindowExW(exStyle, className, text, WS_CHILD | style, bounds.x, bounds.y, bounds.width, bounds.height,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

void place(HWND control, Bounds bounds) {
  SetWindowPos(control, nullptr, bounds.x, bounds.y, bounds.width, bounds.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<WORD> emptyDialogTemplate(DWORD style, const wchar_t* caption) {
  // DLGTEMPLATE, then menu, class and caption as zero-terminated UTF-16,
  // then (DS_SETFONT) the point size and face. No items follow.
  DLGTEMPLATE header{};
  header.style = style | DS_SETFONT;
  std::vector<WORD> words(sizeof header / sizeof(WORD));
  std::memcpy(words.data(), &header, sizeof header);
  words.push_back(0);  // no menu
  words.push_back(0);  // the dialog class
  for (const wchar_t* c = caption; *c; ++c) words.push_back(static_cast<WORD>(*c));
  words.push_back(0);
  // The point size word that DS_SETFONT requires before the face name.
  words.push_back(8);  // replaced by the window's own font in WM_INITDIALOG
  for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c) words.push_back(static_cast<WORD>(*c));
  words.push_back(0);
  return words;
}

}  // namespace zorvik::win

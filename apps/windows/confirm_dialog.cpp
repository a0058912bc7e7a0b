/*
 * Shows a modal Yes/No question built at run time from an empty dialog template, laid out like a
 * system message box: a question icon, word-wrapped text and two buttons centred under it.
 * `confirm` makes a temporary ConfirmDialog, whose constructor widens the box's text, picks the
 * default button and creates the system's message font. `ask` runs the dialog with the object's
 * pointer as the init parameter. On WM_INITDIALOG the procedure calls `create`, which measures the
 * text, places every control, sizes the frame around that client area and centres it. Every way of
 * closing the dialog except "Yes" ends it with IDNO.
 */
#include "apps/windows/confirm_dialog.h"

#include <algorithm>

#include "apps/windows/control_ids.h"

namespace zorvik::win {

namespace {

// A message box's proportions, at 96 DPI.
constexpr int kMargin = 12;
// Also the least height of the text block, so a one-line question is as tall as its icon.
constexpr int kIconSize = 32;
constexpr int kGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Keeps the client wide enough for the two buttons: unscaled they take 2*75+6 = 156, while the
// client is at least 12+32+12+160+12 = 228 wide.
constexpr int kMinTextWidth = 160;
// A longer text (the line naming the logger) wraps at words, as a message box's does.
constexpr int kMaxTextWidth = 440;
// The same style goes into the template and into AdjustWindowRectEx, so the computed frame matches
// the real one.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

class ConfirmDialog {
 public:
  // The two lines (or the one), and what the answer is about under them
  // after a blank line; a static control breaks lines at "\r\n".
  explicit ConfirmDialog(const ui_model::ConfirmationBox& box)
      : text_(widen(ui_model::boxText(box, "\r\n"))),
        defaultId_(box.defaultAnswer == ui_model::Answer::Yes ? IDYES : IDNO),
        scale_(Scale::ofSystem()) {
    // The message font of the non-client metrics, the one a message box uses; Font owns the
    // created handle.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
  }

  bool ask(HWND owner) {
    const std::vector<WORD> dialog = emptyDialogTemplate(kStyle, kConfirmCaption);
    const INT_PTR answer = DialogBoxIndirectParamW(
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
        reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner, procedure, reinterpret_cast<LPARAM>(this));
    // DialogBoxIndirectParamW returns -1 when it fails, which also counts as no.
    return answer == IDYES;
  }

 private:
  static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        reinterpret_cast<ConfirmDialog*>(lParam)->create(dialog);
        // FALSE keeps the system from moving the focus that create has already set.
        return FALSE;  // the focus has been put on the default button
      case WM_COMMAND:
        if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL) {
          // IDCANCEL comes from Escape and the close box and ends the dialog the same as "No".
          EndDialog(dialog, LOWORD(wParam) == IDYES ? IDYES : IDNO);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }

  SIZE measureText(HWND dialog) const {
    HDC dc = GetDC(dialog);
    const HGDIOBJ old = SelectObject(dc, font_.get());
    // Only the width is limited; with DT_CALCRECT, DrawTextW wraps at that width and sets right
    // and bottom to the size of the wrapped text.
    RECT rect{0, 0, scale_(kMaxTextWidth), 0};
    DrawTextW(dc, text_.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return SIZE{std::max<LONG>(rect.right, scale_(kMinTextWidth)), std::max<LONG>(rect.bottom, scale_(kIconSize))};
  }

  void create(HWND dialog) {
    const SIZE text = measureText(dialog);
    const int margin = scale_(kMargin);
    const int textLeft = margin + scale_(kIconSize) + scale_(kGap);
    // Unscaled, text 200 x 48 gives textLeft 56, buttonsTop 72, client 268 x 107.
    const int buttonsTop = margin + text.cy + scale_(kGap);
    const int clientWidth = textLeft + text.cx + margin;
    const int clientHeight = buttonsTop + scale_(kButtonHeight) + margin;

    const HWND icon = createControl(dialog, kIdQuestionIcon, L"STATIC", L"", WS_VISIBLE | SS_ICON,
                                    {margin, margin, scale_(kIconSize), scale_(kIconSize)});
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)), 0);
    const HWND label = createControl(dialog, kIdQuestionText, L"STATIC", text_.c_str(), WS_VISIBLE | SS_NOPREFIX,
                                     {textLeft, margin, text.cx, text.cy});
    const int buttonsWidth = 2 * scale_(kButtonWidth) + scale_(kButtonGap);
    // Centred across the whole client, icon column included, as in a message box.
    const int buttonsLeft = (clientWidth - buttonsWidth) / 2;
    const auto style = [this](int id) {
      return static_cast<DWORD>(WS_VISIBLE | WS_TABSTOP) |
             static_cast<DWORD>(id == defaultId_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    };
    const HWND yes = createControl(dialog, IDYES, L"BUTTON", widen(ui_model::kYesButton).c_str(), style(IDYES),
                                   {buttonsLeft, buttonsTop, scale_(kButtonWidth), scale_(kButtonHeight)});
    const HWND no = createControl(dialog, IDNO, L"BUTTON", widen(ui_model::kNoButton).c_str(), style(IDNO),
                                  {buttonsLeft + scale_(kButtonWidth) + scale_(kButtonGap), buttonsTop,
                                   scale_(kButtonWidth), scale_(kButtonHeight)});
    // The icon takes no font; the dialog gets one too.
    for (HWND control : {dialog, label, yes, no}) setFont(control, font_.get());
    SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId_), 0);

    // Centred over the window that asks, like a message box.
    RECT frame{0, 0, clientWidth, clientHeight};
    // Turns the client size into the outer window size for this style.
    AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_DLGMODALFRAME);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const HWND owner = GetWindow(dialog, GW_OWNER);
    // Without an owner, the whole primary screen.
    const RECT over =
        owner ? outerRect(owner) : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SetWindowPos(dialog, nullptr, (over.left + over.right - width) / 2, (over.top + over.bottom - height) / 2, width,
                 height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(defaultId_ == IDYES ? yes : no);
  }

  std::wstring text_;
  int defaultId_;
  Scale scale_;
  Font font_;
};

}  // namespace

// The temporary dialog object lives until ask returns, which is as long as the dialog is open.
bool confirm(HWND owner, const ui_model::ConfirmationBox& box) { return ConfirmDialog(box).ask(owner); }

}  // namespace zorvik::win

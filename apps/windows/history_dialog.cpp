/*
 * Modal list of the recorded updates, narrowed by a serial number typed into an edit box, with a
 * CSV export of the rows currently shown. `execute` runs an empty dialog template. The procedure
 * keeps the object's pointer in DWLP_USER from WM_INITDIALOG on and passes WM_COMMAND on to
 * `command`. `create` makes the controls with placeholder bounds, adds the columns, fills the rows
 * once, sizes the window from the column widths and lays it out. Each change to the filter box
 * calls `refill`, which reads the rows again, shows or hides the problem line, fills the list and
 * lays out again. `rows_` holds exactly what the list shows, so the export writes those rows.
 */
#include "apps/windows/history_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "apps/windows/accessible_names.h"
#include "apps/windows/control_ids.h"
#include "apps/windows/list_view.h"
#include "history/history_listing.h"
#include "text/utf8_path.h"

namespace zorvik::win {

namespace {
// Designed at 96 DPI, as the Qt window's 760 x 360.
constexpr int kWidth = 760;
constexpr int kHeight = 360;
constexpr int kMargin = 8;
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 90;
constexpr int kSerialWidth = 120;
constexpr int kButtonWidth = 110;
constexpr int kOkWidth = 98;
constexpr int kProblemHeight = 20;
constexpr int kFontPixels = 11;
constexpr int kColumnPadding = 5;
constexpr int kListPadding = 2 * kMargin + 30;  // the frame and a vertical scroll bar
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

// "" gives {all, none}; "123" gives {false, 123}; "12a" and a number above the uint32 range give
// {false, none}, so no rows are read.
SerialFilter serialFilter(const std::string& text) {
  if (text.empty()) return {};
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // `stop != end` rejects a digit prefix followed by other characters.
  if (error != std::errc() || stop != end) return {false, std::nullopt};
  return {false, value};
}

HistoryDialog::HistoryDialog(const Scale& scale, const history::HistoryRecorders& history)
    : scale_(scale), history_(history), font_(makeFont(L"MS Shell Dlg", kFontPixels, scale)) {}

void HistoryDialog::execute(HWND owner) {
  const std::vector<WORD> dialog = emptyDialogTemplate(kStyle, kHistoryCaption);
  DialogBoxIndirectParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                          reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner, procedure,
                          reinterpret_cast<LPARAM>(this));
  // The dialog's windows are gone once DialogBoxIndirectParamW returns; clearing the handles lets
  // execute run again.
  dialog_ = serialBox_ = list_ = problem_ = nullptr;
}

INT_PTR CALLBACK HistoryDialog::procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Messages that come before WM_INITDIALOG find no pointer and are left to the default
    // handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<HistoryDialog*>(lParam)->create(dialog);
    return FALSE;  // the focus is on the filter box already
  }
  auto* self = reinterpret_cast<HistoryDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self || message != WM_COMMAND) return FALSE;
  self->command(LOWORD(wParam), HIWORD(wParam));
  // Every WM_COMMAND counts as handled, including the ones command ignores.
  return TRUE;
}

void HistoryDialog::create(HWND dialog) {
  dialog_ = dialog;
  setFont(dialog, font_.get());
  // Placeholder bounds; layout gives every control its real place.
  const HWND label = createControl(dialog, kIdHistorySerialLabel, L"STATIC", L"Serial number:",
                                   WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, {0, 0, 10, 10});
  serialBox_ = createControl(dialog, kIdHistorySerialBox, L"EDIT", L"",
                             WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, {0, 0, 10, 10}, WS_EX_CLIENTEDGE);
  annotateName(serialBox_, L"Serial number");
  const HWND exportButton = createControl(dialog, kIdHistoryExportButton, L"BUTTON", L"Export CSV...",
                                          WS_VISIBLE | WS_TABSTOP, {0, 0, 10, 10});
  // Made without WS_VISIBLE; refill shows it only when there is a problem to tell.
  problem_ = createControl(dialog, kIdHistoryProblem, L"STATIC", L"", SS_LEFT, {0, 0, 10, 10});
  // Read-only rows, newest first always: the headers cannot be clicked.
  list_ = createControl(dialog, kIdHistoryList, WC_LISTVIEWW, L"",
                        WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                        {0, 0, 10, 10}, WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
  nameForScreenReaders(list_, L"Update history");
  const HWND ok =
      createControl(dialog, IDOK, L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {0, 0, 10, 10});
  for (HWND control : {label, serialBox_, exportButton, problem_, list_, ok}) setFont(control, font_.get());

  const std::vector<std::string> headings = history::tableHeadings();
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const std::wstring title = widen(headings[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    // A first width only; showRows fits each column to its contents.
    column.cx = scale_(60);
    column.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(list_, static_cast<int>(i), &column);
  }
  // Order matters: refill sets columnsWidth_, which placeOver needs, and layout runs again once
  // the window has its final size.
  refill();
  placeOver(GetParent(dialog));
  layout();
  SetFocus(serialBox_);
}

void HistoryDialog::command(int id, int notification) {
  if (id == IDOK || id == IDCANCEL) {
    // Escape and the close box close the dialog just as "OK" does.
    EndDialog(dialog_, IDOK);
  } else if (id == kIdHistorySerialBox && notification == EN_CHANGE) {
    refill();
  } else if (id == kIdHistoryExportButton && notification == BN_CLICKED) {
    exportCsv();
  }
}

void HistoryDialog::refill() {
  const SerialFilter filter = serialFilter(narrow(windowText(serialBox_)));
  std::string problem;
  rows_.clear();
  try {
    // An empty box reads every row (no serial number); an invalid text reads nothing and ends with
    // the "this serial number" message.
    if (filter.all || filter.serialNumber) rows_ = history_.rows(filter.serialNumber);
  } catch (const history::HistoryError& e) {
    problem = std::string("The update history cannot be read (") + e.what() + ").";
  }
  // A read error keeps its own text rather than the "no updates" one.
  if (problem.empty() && rows_.empty()) {
    problem = filter.all ? "No updates recorded." : "No updates recorded of this serial number.";
  }
  SetWindowTextW(problem_, widen(problem).c_str());
  ShowWindow(problem_, problem.empty() ? SW_HIDE : SW_SHOW);
  showRows();
  // Showing or hiding the problem line moves the list's top edge.
  layout();
}

void HistoryDialog::showRows() {
  // Redrawing is off while the list is emptied and refilled, so it is drawn once at the end.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list_);
  for (const history::UpdateRow& row : rows_) {
    const std::vector<std::string> cells = history::tableCells(row);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Appended at the end, so the list keeps the order of rows_.
    item.iItem = ListView_GetItemCount(list_);
    std::wstring first = widen(cells.empty() ? std::string() : cells[0]);
    item.pszText = first.data();
    const int index = ListView_InsertItem(list_, &item);
    for (std::size_t column = 1; column < cells.size(); ++column) {
      std::wstring cell = widen(cells[column]);
      ListView_SetItemText(list_, index, static_cast<int>(column), cell.data());
    }
  }
  // Recomputed on every refill, but placeOver only runs in create, so the window's width follows
  // the rows shown first.
  columnsWidth_ = autoSizeColumns();
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

int HistoryDialog::autoSizeColumns() {
  return fitColumns(list_, static_cast<int>(history::tableHeadings().size()), scale_(kColumnPadding));
}

// As wide as the columns of the rows first shown need (at least the
// designed width, at most the screen's), centred over the owner and kept on
// the screen.
void HistoryDialog::placeOver(HWND owner) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Unscaled, columns of 900 give 900+46 = 946, more than 760, so the client is 946 wide; the
  // frame is then capped at the screen's size.
  RECT frame{0, 0, std::max(scale_(kWidth), columnsWidth_ + scale_(kListPadding)), scale_(kHeight)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_DLGMODALFRAME);
  const int width = std::min(static_cast<int>(frame.right - frame.left), screenWidth);
  const int height = std::min(static_cast<int>(frame.bottom - frame.top), screenHeight);
  const RECT outer = outerRect(owner);
  // Centred horizontally and clamped to the screen; the top sits at the owner's top, also clamped.
  const int left =
      std::clamp(static_cast<int>(outer.left + outer.right - width) / 2, 0, std::max(0, screenWidth - width));
  const int top = std::clamp(static_cast<int>(outer.top), 0, std::max(0, screenHeight - height));
  SetWindowPos(dialog_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rows as shown, in the command line's CSV (history::writeCsv), into a
// file the user names.
void HistoryDialog::exportCsv() {
  // Zero-filled, so the copied initial name is already terminated.
  std::wstring file(MAX_PATH * 4, L'\0');
  const std::wstring initial = L"history.csv";
  initial.copy(file.data(), initial.size());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = dialog_;
  dialog.lpstrFilter = L"CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = kHistoryExportCaption;
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Nothing is written when the user cancels or the dialog fails.
  if (!GetSaveFileNameW(&dialog)) return;
  // Cut at the terminator that the file dialog wrote.
  file.resize(wcslen(file.c_str()));
  const std::string name = narrow(file);
  // Opened in binary mode so the text stream does not translate writeCsv's line ends; a file that
  // cannot be opened also leaves out failed.
  std::ofstream out(text::pathFromUtf8(name), std::ios::binary | std::ios::trunc);
  history::writeCsv(out, rows_);
  out.flush();
  if (!out) {
    const std::wstring text = widen("Cannot write \"" + name + "\" (the folder is not writable, or the disk is full).");
    MessageBoxW(dialog_, text.c_str(), kHistoryExportCaption, MB_OK | MB_ICONWARNING);
  }
}

// The filter row on top, the problem under it when there is one, the list,
// and "OK" at the bottom right.
void HistoryDialog::layout() {
  RECT client{};
  GetClientRect(dialog_, &client);
  const int margin = scale_(kMargin);
  const int row = scale_(kRowHeight);
  // Client 760 x 360 and margin 8 give: label at 8, box at 98, Export at 642, list from 40 (68
  // with a problem line) down to 320, and OK at x 654, y 328.
  place(GetDlgItem(dialog_, kIdHistorySerialLabel), {margin, margin, scale_(kLabelWidth), row});
  place(serialBox_, {margin + scale_(kLabelWidth), margin, scale_(kSerialWidth), row});
  place(GetDlgItem(dialog_, kIdHistoryExportButton),
        {client.right - margin - scale_(kButtonWidth), margin, scale_(kButtonWidth), row});
  int top = 2 * margin + row;
  // refill's ShowWindow comes before its call to layout, so this reflects the current problem.
  if (IsWindowVisible(problem_)) {
    place(problem_, {margin, top, client.right - 2 * margin, scale_(kProblemHeight)});
    top += scale_(kProblemHeight) + margin;
  }
  const int okTop = client.bottom - margin - row;
  place(list_, {margin, top, client.right - 2 * margin, okTop - margin - top});
  place(GetDlgItem(dialog_, IDOK), {client.right - margin - scale_(kOkWidth), okTop, scale_(kOkWidth), row});
}

}  // namespace zorvik::win

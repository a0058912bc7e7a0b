/*
 * Shows a modal dialog listing the firmware images in a report-style list view, with an OK button
 * below it. execute stores the placement and the optional file header, then runs an empty dialog
 * template modally, passing this object as the LPARAM. create builds the columns and the button at
 * placeholder sizes and inserts one row per entry of ui_model::overviewRows. Only then does it
 * call layout, because the dialog's width comes from the fitted columns.
 */
#include "apps/windows/overview_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>

#include "apps/windows/accessible_names.h"
#include "apps/windows/control_ids.h"
#include "apps/windows/list_view.h"
#include "engine/event_texts.h"
#include "engine/image_row.h"
#include "ui_model/overview_rows.h"
#include "ui_model/window_design.h"

namespace zorvik::win {

namespace design = ui_model::overview;

namespace {
using design::kColumnPadding;
using design::kColumns;
using design::kOkButton;
using design::kPanelHeight;
using design::kWidthPadding;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

OverviewDialog::OverviewDialog(const Scale& scale)
    : scale_(scale), font_(makeFont(widen(design::kFont.family).c_str(), design::kFont.pixels, scale)) {}

void OverviewDialog::execute(HWND owner, int left, int top, int height,
                             const std::optional<images::ImageHeader>& fileHeader) {
  left_ = left;
  top_ = top;
  height_ = height;
  fileHeader_ = fileHeader;
  // The template carries only the style and caption; every control is added in create.
  const std::vector<WORD> dialog = emptyDialogTemplate(kStyle, kOverviewCaption);
  DialogBoxIndirectParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                          reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                          acknowledgedDialogProcedure<OverviewDialog>, reinterpret_cast<LPARAM>(this));
  // Once the modal call returns, the dialog and its children are gone, so these handles would
  // otherwise point at destroyed windows on a later run.
  overviewList_ = nullptr;
  okButton_ = nullptr;
}

void OverviewDialog::create(HWND dialog) {
  setFont(dialog, font_.get());
  // Read-only rows, headers that cannot be clicked.
  overviewList_ =
      createControl(dialog, kIdOverviewList, WC_LISTVIEWW, L"",
                    WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                    {0, 0, 10, 10}, WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(overviewList_, LVS_EX_FULLROWSELECT);
  setFont(overviewList_, font_.get());
  nameForScreenReaders(overviewList_, L"Firmware images");
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    std::wstring caption = widen(kColumns[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = caption.data();
    // A starting width only: autoSizeColumns replaces it after the rows are in.
    column.cx = scale_(50);
    column.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(overviewList_, static_cast<int>(i), &column);
  }
  okButton_ = createControl(dialog, IDOK, L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {0, 0, 10, 10});
  setFont(okButton_, font_.get());

  // Rows go in before layout because the column widths, and with them the dialog width, are
  // measured from the row text.
  for (const engine::ImageRow& row : ui_model::overviewRows(fileHeader_)) addImageRow(row);
  layout(dialog);
  SetFocus(okButton_);
}

void OverviewDialog::addImageRow(const engine::ImageRow& row) {
  // The widened copies must stay alive until the insert and set-text calls below have read through
  // the pointers into them.
  std::array<std::wstring, 6> cells;
  const std::array<std::string, 6> texts = ui_model::cells(row);
  for (std::size_t i = 0; i < texts.size(); ++i) cells[i] = widen(texts[i]);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  // Inserting at the current count appends, so rows keep the order overviewRows gives.
  item.iItem = ListView_GetItemCount(overviewList_);
  item.pszText = const_cast<wchar_t*>(cells[0].c_str());
  const int index = ListView_InsertItem(overviewList_, &item);
  for (int column = 1; column < static_cast<int>(cells.size()); ++column) {
    ListView_SetItemText(overviewList_, index, column,
                         const_cast<wchar_t*>(cells[static_cast<std::size_t>(column)].c_str()));
  }
}

int OverviewDialog::autoSizeColumns() {
  return fitColumns(overviewList_, static_cast<int>(kColumns.size()), scale_(kColumnPadding));
}

void OverviewDialog::layout(HWND dialog) {
  // For example, columns fitting into 400 pixels with a scaled padding of 20 give a 420-pixel
  // client width, which is then widened by the frame.
  const int clientWidth = autoSizeColumns() + scale_(kWidthPadding);
  RECT frame{0, 0, clientWidth, 0};
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_DLGMODALFRAME);
  // Only the width is derived from the content; the outer height is the caller's value as given.
  SetWindowPos(dialog, nullptr, left_, top_, frame.right - frame.left, height_, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(dialog, &client);
  // The button panel takes the bottom kPanelHeight of the client area, and the list fills
  // everything above it.
  const int panelTop = client.bottom - scale_(kPanelHeight);
  place(overviewList_, {0, 0, client.right, panelTop});
  place(okButton_,
        {scale_(kOkButton.x), panelTop + scale_(kOkButton.y), scale_(kOkButton.width), scale_(kOkButton.height)});
}

}  // namespace zorvik::win

#include "apps/windows/list_view.h"

#include <commctrl.h>

#include <algorithm>

namespace zorvik::win {

int fitColumns(HWND list, int columns, int padding) {
  // Sized to its header, the last column of a list view would fill the rest
  // of the control instead; an empty column stands last while the real ones
  // are sized.
  LVCOLUMNW last{};
  last.mask = LVCF_WIDTH;
  ListView_InsertColumn(list, columns, &last);
  int sum = 0;
  for (int column = 0; column < columns; ++column) {
    ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE_USEHEADER);
    const int header = ListView_GetColumnWidth(list, column);
    ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
    const int content = ListView_GetColumnWidth(list, column);
    ListView_SetColumnWidth(list, column, std::max(header, content) + padding);
    sum += ListView_GetColumnWidth(list, column);
  }
  ListView_DeleteColumn(list, columns);
  return sum;
}

}  // namespace zorvik::win

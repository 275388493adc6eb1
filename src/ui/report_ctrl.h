// The report list behind the Discovery and Monitor Lists: a list with a record per
// row holding the owner's value and a text and background colour per cell.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/list_ctrl.h"

namespace quorix {

using Colour = uint32_t;  // 0x00BBGGRR
inline constexpr Colour kRed = 0x000000FF;
inline constexpr Colour kSystemText = 0x00000000;    // window-text colour
inline constexpr Colour kSystemWindow = 0x00FFFFFF;  // window colour
inline constexpr int kDefaultColour = -1;

struct ReportRowData {
  uint32_t ownerValue = 0;
  std::vector<Colour> textColours;
  std::vector<Colour> backColours;
};

// State masks and flags of GetItemCount, FindItem, DeleteAllItems, SetItemStates.
enum RowStateBits : uint32_t {
  kRowAny = 0x01,
  kRowSelected = 0x02,
  kRowUnselected = 0x04,
  kRowChecked = 0x08,
  kRowUnchecked = 0x10,
  kRowFocused = 0x20,
  kRowUnfocused = 0x40,
};

class CReportCtrl : public CListCtrl {
 public:
  CReportCtrl() = default;
  ~CReportCtrl() override;

  // The window style the control forces, and attaching to a template list.
  static uint32_t FixedStyle(uint32_t style) { return (style & ~0x2202u) | 0x50300001u; }
  void OnAttach();  // extended style becomes exactly sub-item images and label tips

  int InsertColumn(int index, std::string_view title, int format, int width);
  int InsertItem(int row, std::string_view text, int image = -1, uint32_t ownerValue = 0);
  bool DeleteItem(int row, bool selectNext = false);
  int DeleteAllItems(uint32_t mask = kRowAny);
  int GetItemCount(uint32_t mask = kRowAny) const;
  int FindItem(uint32_t mask, int after = -1) const;
  uint32_t GetItemData(int row) const;
  bool SetItemData(int row, uint32_t value);
  void SetItemTextColor(int row, int column, int colour, bool redraw);
  Colour TextColour(int row, int column) const;
  Colour BackColour(int row, int column) const;
  void SetExtendedStyle(uint32_t style);
  uint32_t GetItemStates(int row) const;
  bool SetItemStates(int row, uint32_t flags);
  const ReportRowData* RowData(int row) const;

  // The space bar neither selects nor toggles rows.
  bool OnKeyDown(int key) override;

 protected:
  void RowInserted(int row) override;
  void RowDeleting(int row) override;
  void ColumnInserted(int index) override;

 public:
  // A double click on a column divider does not size the column.
  bool OnDividerDoubleClick(int column) {
    (void)column;
    return true;
  }

 private:
  ReportRowData* Data(int row) const;
  bool Matches(int row, uint32_t mask) const;
};

// Key codes the skin passes to the model.
enum KeyCode : int { kKeySpace = 0x20, kKeyReturn = 0x0D, kKeyEscape = 0x1B, kKeyV = 'V' };

}  // namespace quorix

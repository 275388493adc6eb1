// A menu bar model: popups and items by id, with check marks and removal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_template.h"

namespace quorix {

struct MenuItem {
  int id = 0;  // 0 for a popup
  std::string text;
  bool checked = false;
  bool rightAligned = false;
  char mnemonic = 0;
  std::string shortcut;
  std::vector<MenuItem> children;
};

class Menu {
 public:
  explicit Menu(const std::vector<MenuItemTemplate>& tmpl);
  const std::vector<MenuItem>& Items() const { return items_; }
  bool Contains(int id) const;
  bool CheckMenuItem(int id, bool checked);  // false when there is no such item
  bool IsChecked(int id) const;
  bool RemoveMenuItem(int id);
  const MenuItem* Find(int id) const;
  // Called after every change (the window tells its skin).
  std::function<void()> onChange;

 private:
  std::vector<MenuItem> items_;
};

}  // namespace quorix

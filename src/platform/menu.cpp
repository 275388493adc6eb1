/*
 * Builds a tree of items from templates, then finds, checks or removes items by id. The methods
 * share two recursive searches that go depth first and stop at the first match; id 0 matches
 * nothing, so popups cannot be addressed. An edit that finds its item ends by calling onChange, if
 * one is set.
 */
#include "platform/menu.h"

namespace quorix {
namespace {

MenuItem FromTemplate(const MenuItemTemplate& t) {
  MenuItem item;
  item.id = t.id;
  item.text = t.text;
  item.rightAligned = t.rightAligned;
  item.mnemonic = t.mnemonic;
  item.shortcut = t.shortcut;
  for (const auto& c : t.children) item.children.push_back(FromTemplate(c));
  return item;
}

MenuItem* FindIn(std::vector<MenuItem>& items, int id) {
  for (auto& item : items) {
    if (item.id == id && id != 0) return &item;
    if (MenuItem* found = FindIn(item.children, id)) return found;
  }
  return nullptr;
}

bool RemoveFrom(std::vector<MenuItem>& items, int id) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->id == id && id != 0) {
      // The erase invalidates the iterator, so the search has to end here. Children of the item go
      // with it.
      items.erase(it);
      return true;
    }
    if (RemoveFrom(it->children, id)) return true;
  }
  return false;
}

}  // namespace

Menu::Menu(const std::vector<MenuItemTemplate>& tmpl) {
  for (const auto& t : tmpl) items_.push_back(FromTemplate(t));
}

const MenuItem* Menu::Find(int id) const {
  return FindIn(const_cast<std::vector<MenuItem>&>(items_), id);
}

bool Menu::Contains(int id) const {
  return Find(id) != nullptr;
}

bool Menu::CheckMenuItem(int id, bool checked) {
  MenuItem* item = FindIn(items_, id);
  if (!item) return false;
  item->checked = checked;
  // Called even when the mark already had this value.
  if (onChange) onChange();
  return true;
}

bool Menu::IsChecked(int id) const {
  const MenuItem* item = Find(id);
  return item && item->checked;
}

bool Menu::RemoveMenuItem(int id) {
  bool removed = RemoveFrom(items_, id);
  if (removed && onChange) onChange();
  return removed;
}

}  // namespace quorix

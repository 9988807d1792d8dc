/*
 * Keeps a menu as an ordered vector of items, each with a command id, label, type and visible,
 * enabled and checked flags. Methods taking a command id find the first non-separator item with
 * that id and forward to the index-based version. The index-based version rejects any out-of-range
 * index, so a missing id, which maps to -1, fails the same way. The Add methods insert at the end
 * through the same Insert path as the indexed methods.
 */
#include "include/cef_menu_model.h"

#include <engine/menu_model_impl.h>

#include <vector>

namespace {

class MenuModel : public CefMenuModel {
 public:
  bool Clear() override {
    items_.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items_.size()); }
  bool AddSeparator() override { return InsertSeparatorAt(GetCount()); }
  bool AddItem(int command_id, const CefString& label) override {
    return InsertItemAt(GetCount(), command_id, label);
  }
  bool AddCheckItem(int command_id, const CefString& label) override {
    // Check items start unchecked and are the only items SetChecked accepts.
    return Insert(GetCount(), Item{command_id, label, MENUITEMTYPE_CHECK});
  }
  // Separators get id -1, and GetIndexOf skips them, so no lookup by command id lands on a
  // separator.
  bool InsertSeparatorAt(int index) override { return Insert(index, Item{-1, CefString(), MENUITEMTYPE_SEPARATOR}); }
  bool InsertItemAt(int index, int command_id, const CefString& label) override {
    return Insert(index, Item{command_id, label, MENUITEMTYPE_COMMAND});
  }
  // Removes only the first item with that id, and any later duplicates remain.
  bool Remove(int command_id) override { return RemoveAt(GetIndexOf(command_id)); }
  bool RemoveAt(int index) override {
    if (!InRange(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  int GetIndexOf(int command_id) override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].type != MENUITEMTYPE_SEPARATOR && items_[i].id == command_id) return static_cast<int>(i);
    return -1;
  }
  int GetCommandIdAt(int index) override { return InRange(index) ? items_[index].id : -1; }
  bool SetCommandIdAt(int index, int command_id) override {
    if (!InRange(index)) return false;
    items_[index].id = command_id;
    return true;
  }
  CefString GetLabel(int command_id) override { return GetLabelAt(GetIndexOf(command_id)); }
  // A failed lookup gives an empty label here and MENUITEMTYPE_NONE from GetTypeAt.
  CefString GetLabelAt(int index) override { return InRange(index) ? items_[index].label : CefString(); }
  bool SetLabel(int command_id, const CefString& label) override { return SetLabelAt(GetIndexOf(command_id), label); }
  bool SetLabelAt(int index, const CefString& label) override {
    if (!InRange(index)) return false;
    items_[index].label = label;
    return true;
  }
  MenuItemType GetType(int command_id) override { return GetTypeAt(GetIndexOf(command_id)); }
  MenuItemType GetTypeAt(int index) override { return InRange(index) ? items_[index].type : MENUITEMTYPE_NONE; }
  bool IsVisible(int command_id) override { return IsVisibleAt(GetIndexOf(command_id)); }
  // Visibility and enabled state read as false for an index or id that is not found.
  bool IsVisibleAt(int index) override { return InRange(index) && items_[index].visible; }
  bool SetVisible(int command_id, bool visible) override { return SetVisibleAt(GetIndexOf(command_id), visible); }
  bool SetVisibleAt(int index, bool visible) override {
    if (!InRange(index)) return false;
    items_[index].visible = visible;
    return true;
  }
  bool IsEnabled(int command_id) override { return IsEnabledAt(GetIndexOf(command_id)); }
  bool IsEnabledAt(int index) override { return InRange(index) && items_[index].enabled; }
  bool SetEnabled(int command_id, bool enabled) override { return SetEnabledAt(GetIndexOf(command_id), enabled); }
  bool SetEnabledAt(int index, bool enabled) override {
    if (!InRange(index)) return false;
    items_[index].enabled = enabled;
    return true;
  }
  bool IsChecked(int command_id) override {
    int i = GetIndexOf(command_id);
    // Non-check items always read false, because their flag can only be changed through
    // SetChecked.
    return InRange(i) && items_[i].checked;
  }
  bool SetChecked(int command_id, bool checked) override {
    int i = GetIndexOf(command_id);
    // Refuses items that are not check items, so commands and separators never become checked.
    if (!InRange(i) || items_[i].type != MENUITEMTYPE_CHECK) return false;
    items_[i].checked = checked;
    return true;
  }

 private:
  // The defaults make a new item visible, enabled and unchecked.
  struct Item {
    int id = -1;
    CefString label;
    MenuItemType type = MENUITEMTYPE_COMMAND;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
  };
  bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < items_.size(); }
  bool Insert(int index, Item item) {
    // An index equal to the size appends, while a negative index or one beyond the size is
    // refused.
    if (index < 0 || static_cast<size_t>(index) > items_.size()) return false;
    items_.insert(items_.begin() + index, std::move(item));
    return true;
  }

  std::vector<Item> items_;
  IMPLEMENT_REFCOUNTING(MenuModel);
};

}  // namespace

namespace korvane::engine {

CefRefPtr<CefMenuModel> CreateMenuModel() { return new MenuModel(); }

}  // namespace korvane::engine

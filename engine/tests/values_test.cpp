// List values, process messages, menu models and the structures' string fields.
#include "include/cef_menu_model.h"
#include "include/cef_process_message.h"

#include <engine/menu_model_impl.h>
#include <engine/values_impl.h>
#include <gtest/gtest.h>

namespace {

TEST(ListValueTest, ValuesKeepTheirTypeAndOtherTypesReadEmpty) {
  auto list = CefListValue::Create();
  EXPECT_TRUE(list->SetString(0, u"PayUrl"));
  // Setting index 2 on a one-item list grows the list to three, with index 1 holding a null value.
  EXPECT_TRUE(list->SetInt(2, 7));  // grows, leaving a null at 1
  EXPECT_TRUE(list->SetDouble(3, 2.5));
  EXPECT_TRUE(list->SetBool(4, true));
  ASSERT_EQ(list->GetSize(), 5u);
  const cef_value_type_t types[] = {VTYPE_STRING, VTYPE_NULL, VTYPE_INT, VTYPE_DOUBLE, VTYPE_BOOL};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->GetType(i), types[i]) << i;
  // Index 5 equals the size, so it and -1 are both out of range.
  EXPECT_EQ(list->GetType(5), VTYPE_INVALID);
  EXPECT_EQ(list->GetType(-1), VTYPE_INVALID);
  // Reading with the wrong type gives that type's empty value, as the engine does.
  EXPECT_EQ(list->GetString(2), CefString());
  EXPECT_EQ(list->GetString(1), CefString());
  EXPECT_EQ(list->GetInt(0), 0);
  EXPECT_FALSE(list->GetBool(0));
  // Reading past the end also gives an empty string, not an error.
  EXPECT_EQ(list->GetString(9), CefString());
  EXPECT_EQ(list->GetString(0), CefString(u"PayUrl"));
  // Removing index 1 shifts later items down, so the int 7 moves from index 2 to index 1.
  EXPECT_TRUE(list->Remove(1));
  EXPECT_EQ(list->GetInt(1), 7);
  // Shrinking drops every item past the new size, leaving only the string.
  EXPECT_TRUE(list->SetSize(1));
  EXPECT_EQ(list->GetSize(), 1u);
}

TEST(ListValueTest, NestedListsAreCopiedInAndOut) {
  auto inner = CefListValue::Create();
  inner->SetString(0, u"a");
  auto outer = CefListValue::Create();
  // SetList stores a copy, so changing `inner` afterwards leaves outer's copy as "a".
  outer->SetList(0, inner);
  inner->SetString(0, u"changed");
  EXPECT_EQ(outer->GetList(0)->GetString(0), CefString(u"a"));
  auto copy = outer->Copy();
  EXPECT_TRUE(copy->IsEqual(outer));
  // Copy is deep: writing into the copy's nested list does not reach outer.
  copy->GetList(0)->SetString(0, u"b");
  EXPECT_EQ(outer->GetList(0)->GetString(0), CefString(u"a"));
}

TEST(ProcessMessageTest, ADeliveredMessageIsAReadOnlyDeepCopy) {
  auto message = CefProcessMessage::Create(u"jsCallMsg");
  auto args = message->GetArgumentList();
  args->SetSize(2);
  args->SetString(0, u"PayUrl");
  args->SetString(1, u"http://pay.example/");
  // The delivered message is a snapshot taken at send time, so a later write to args does not show
  // in it.
  auto delivered = korvane::engine::CopyForDelivery(message);
  args->SetString(1, u"changed after sending");
  EXPECT_TRUE(delivered->IsReadOnly());
  EXPECT_EQ(delivered->GetName(), CefString(u"jsCallMsg"));
  auto received = delivered->GetArgumentList();
  EXPECT_TRUE(received->IsReadOnly());
  EXPECT_EQ(received->GetString(1), CefString(u"http://pay.example/"));
  // Writes to the read-only received list fail and return false instead of changing it.
  EXPECT_FALSE(received->SetString(0, u"x"));
  EXPECT_FALSE(received->Clear());
  // Copy gives a writable message, which is how a receiver can change what it got.
  auto writable = delivered->Copy();
  EXPECT_FALSE(writable->IsReadOnly());
  EXPECT_TRUE(writable->GetArgumentList()->SetString(0, u"x"));
}

TEST(MenuModelTest, ItemsAreFoundByCommandIdAndByIndex) {
  auto model = korvane::engine::CreateMenuModel();
  model->AddItem(MENU_ID_BACK, u"&Back");
  model->AddSeparator();
  model->AddItem(MENU_ID_PRINT, u"&Print...");
  model->AddItem(MENU_ID_VIEW_SOURCE, u"View s&ource");
  // The separator counts as an item, so the indices are Back 0, separator 1, Print 2 and View
  // source 3.
  EXPECT_EQ(model->GetCount(), 4);
  EXPECT_EQ(model->GetIndexOf(MENU_ID_PRINT), 2);
  EXPECT_EQ(model->GetTypeAt(1), MENUITEMTYPE_SEPARATOR);
  EXPECT_EQ(model->GetIndexOf(-1), -1);  // separators have no command
  EXPECT_TRUE(model->IsVisible(MENU_ID_PRINT));
  EXPECT_TRUE(model->SetVisible(MENU_ID_VIEW_SOURCE, false));
  EXPECT_FALSE(model->IsVisible(MENU_ID_VIEW_SOURCE));
  EXPECT_FALSE(model->IsVisible(12345));  // absent items are not visible
  EXPECT_TRUE(model->Remove(MENU_ID_PRINT));
  // Removing the same command a second time fails because it is already gone.
  EXPECT_FALSE(model->Remove(MENU_ID_PRINT));
  EXPECT_TRUE(model->AddItem(MENU_ID_USER_FIRST, u"刷新(&R)"));
  // After Print is removed, the list is Back, separator, View source, so the appended user item
  // sits at index 3.
  EXPECT_EQ(model->GetCommandIdAt(3), MENU_ID_USER_FIRST);
  EXPECT_EQ(model->GetLabel(MENU_ID_USER_FIRST), CefString(u"刷新(&R)"));
  // An out-of-range index gives the command id -1, and RemoveAt returns false for it.
  EXPECT_EQ(model->GetCommandIdAt(9), -1);
  EXPECT_FALSE(model->RemoveAt(9));
}

TEST(StructureStringTest, ACefStringOfAFieldWritesThroughToIt) {
  CefSettings settings;
  // A CefString built from a field's address wraps that field, so assigning to it writes the
  // structure's own string.
  CefString(&settings.cache_path) = u"/tmp/korvane-0/Ostrel";
  CefString(&settings.locale) = "zh-CN";
  EXPECT_EQ(settings.cache_path.str, u"/tmp/korvane-0/Ostrel");
  EXPECT_EQ(CefString(&settings.locale).ToString(), "zh-CN");
  CefString copy;
  copy = CefString(&settings.locale);
  // `copy` got the locale's value and then a new string; the field keeps "zh-CN".
  copy = u"en-US";  // an assigned string is a string of its own
  EXPECT_EQ(settings.locale.str, u"zh-CN");
  CefWindowInfo info;
  info.SetAsChild(reinterpret_cast<HWND>(0x10), RECT{5, 6, 105, 56});
  // SetAsChild turns the rectangle into a size: 105 - 5 = 100 wide and 56 - 6 = 50 high.
  EXPECT_EQ(info.width, 100);
  EXPECT_EQ(info.height, 50);
  EXPECT_TRUE(info.style & WS_CHILD);
}

}  // namespace

// The page's context menu of the WebKitGTK engine: WebKit's items become the engine's items
// of a CefMenuModel, the client changes the model, and the menu WebKit shows is rebuilt from
// it. Items the client added run its OnContextMenuCommand; WebKit's own run WebKit's actions.
#include "webkit_browser.h"
#include "webkit_engine.h"

#include "include/cef_context_menu_handler.h"

#include <engine/context_menu_params_impl.h>
#include <engine/menu_model_impl.h>

#include <map>

namespace korvane::webkit {

namespace {

// Ids for WebKit's items that have no engine id, above the clients' range.
const int kFirstPrivateId = MENU_ID_USER_LAST + 100;

struct StockItem {
  WebKitContextMenuAction action;
  int id;
};

const StockItem kStock[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MENU_ID_BACK},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MENU_ID_FORWARD},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MENU_ID_STOPLOAD},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MENU_ID_CUT},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MENU_ID_COPY},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MENU_ID_PASTE},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MENU_ID_DELETE},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MENU_ID_SELECT_ALL},
};

// WebKit's label of its item ("_Copy"): the text its catalogue translates.
std::string WebKitLabel(WebKitContextMenuItem* item) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const gchar* label = action ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return label ? label : "";
}

// GTK's "_" mnemonic as the engine's "&" ("&" itself doubled).
std::string EngineLabel(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
      out += '_';
      ++i;
    } else if (label[i] == '_') {
      out += '&';
    } else if (label[i] == '&') {
      out += "&&";
    } else {
      out += label[i];
    }
  }
  return out;
}

// "&" marks a mnemonic for the engine, "_" for GTK; a literal "_" is doubled.
std::string GtkLabel(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (label[i] == '_') {
      out += "__";
    } else {
      out += label[i];
    }
  }
  return out;
}

// What a client item needs when it is chosen.
struct ClientCommand {
  CefRefPtr<WkBrowser> browser;
  CefRefPtr<CefContextMenuParams> params;
  int id;
};

}  // namespace

gboolean ShowContextMenu(WkBrowser* browser, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit) {
  CefRefPtr<CefClient> client = browser->GetClient();
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  if (!handler) return FALSE;

  Engine& engine = Engine::Get();
  if (!engine.webkitTextsRead) {
    engine.webkitTextsRead = true;
    engine.webkitTexts.LoadFor("WebKitGTK-4.1", engine.locale);
  }
  CefRefPtr<CefMenuModel> model = engine::CreateMenuModel();
  std::map<int, WebKitContextMenuItem*> engineItems;
  int nextPrivate = kFirstPrivateId;
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (webkit_context_menu_item_is_separator(item)) {
      model->AddSeparator();
      continue;
    }
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    // The page's reload is the client's to offer (the client adds its own), as the simulated
    // engine's page menu has none either: one reload entry, not two.
    if (action == WEBKIT_CONTEXT_MENU_ACTION_RELOAD) continue;
    int id = 0;
    for (const auto& stock : kStock)
      if (stock.action == action) id = stock.id;
    if (!id || engineItems.count(id)) id = nextPrivate++;
    // In the engine's locale, as WebKitGTK's catalogue has it.
    std::string label = WebKitLabel(item);
    if (const char* translated = engine.webkitTexts.Find(label)) label = translated;
    model->AddItem(id, EngineLabel(label));
    engineItems[id] = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
  }

  double x = 0, y = 0;
  if (event) gdk_event_get_coords(event, &x, &y);
  CefRefPtr<korvane::engine::ContextMenuParamsImpl> params = new korvane::engine::ContextMenuParamsImpl();
  params->x = static_cast<int>(x);
  params->y = static_cast<int>(y);
  params->page = browser->Url();  // WebKit's menus are the view's: the main frame's
  params->link = Wide(webkit_hit_test_result_get_link_uri(hit));
  params->source = Wide(webkit_hit_test_result_get_image_uri(hit));
  params->editable = webkit_hit_test_result_context_is_editable(hit);
  handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), params, model);

  webkit_context_menu_remove_all(menu);
  for (int i = 0; i < model->GetCount(); ++i) {
    if (model->GetTypeAt(i) == MENUITEMTYPE_SEPARATOR) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    if (!model->IsVisibleAt(i)) continue;
    int id = model->GetCommandIdAt(i);
    auto engineItem = engineItems.find(id);
    if (engineItem != engineItems.end()) {
      // WebKit's item under the model's label, unless it carries a submenu or no stock action.
      WebKitContextMenuItem* item = engineItem->second;
      WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
      std::string label = GtkLabel(model->GetLabelAt(i).ToString());
      if (!webkit_context_menu_item_get_submenu(item) && action != WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION &&
          action != WEBKIT_CONTEXT_MENU_ACTION_CUSTOM && label != WebKitLabel(item))
        item = webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str());
      webkit_context_menu_append(menu, item);
      continue;
    }
    std::string name = "korvane-command-" + std::to_string(id);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, model->IsEnabledAt(i));
    auto* command = new ClientCommand{browser, params, id};
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, ClientCommand* c) {
          CefRefPtr<CefClient> owner = c->browser->GetClient();
          CefRefPtr<CefContextMenuHandler> h = owner ? owner->GetContextMenuHandler() : nullptr;
          if (h) h->OnContextMenuCommand(c->browser, c->browser->GetMainFrame(), c->params, c->id, EVENTFLAG_NONE);
        }),
        command, [](gpointer data, GClosure*) { delete static_cast<ClientCommand*>(data); }, GConnectFlags(0));
    std::string label = GtkLabel(model->GetLabelAt(i).ToString());
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(), nullptr));
    g_object_unref(action);
  }
  for (auto& [id, item] : engineItems) g_object_unref(item);
  return webkit_context_menu_get_n_items(menu) == 0;  // an emptied menu is not shown
}

}  // namespace korvane::webkit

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
  const char* label;
};

const StockItem kStock[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MENU_ID_BACK, "&Back"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MENU_ID_FORWARD, "&Forward"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MENU_ID_STOPLOAD, "&Stop"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MENU_ID_RELOAD, "&Reload"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MENU_ID_CUT, "Cu&t"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MENU_ID_COPY, "&Copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MENU_ID_PASTE, "&Paste"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MENU_ID_DELETE, "&Delete"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MENU_ID_SELECT_ALL, "Select &All"},
};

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
    int id = 0;
    const char* label = "";
    for (const auto& stock : kStock)
      if (stock.action == action) {
        id = stock.id;
        label = stock.label;
      }
    if (!id || engineItems.count(id)) id = nextPrivate++;
    model->AddItem(id, std::string(label));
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
      webkit_context_menu_append(menu, engineItem->second);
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

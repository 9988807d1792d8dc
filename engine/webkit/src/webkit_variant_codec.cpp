/*
 * Converts CefListValue lists to and from GVariant "av" arrays, with each element boxed as a
 * variant. Booleans, int32s, doubles, strings and nested lists map one to one. Any other list type
 * is written as an empty tuple, and on the way in, any type not recognized, the tuple included,
 * becomes null. For example, [true, 2, "a", [1.5]] is written as [<true>, <2>, <'a'>, <[<1.5>]>].
 * MessageFrom wraps a received name and parameters as the read-only copy the engine delivers.
 */
#include "webkit_variant_codec.h"

#include <engine/values_impl.h>

namespace korvane::webkit {

// A null list gives an empty "av". Nested lists recurse.
GVariant* ToVariant(CefRefPtr<CefListValue> list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  int size = list ? static_cast<int>(list->GetSize()) : 0;
  for (int i = 0; i < size; ++i) {
    GVariant* value = nullptr;
    // Null, dictionary, binary and any other remaining types fall through to the empty tuple.
    switch (list->GetType(i)) {
      case VTYPE_BOOL: value = g_variant_new_boolean(list->GetBool(i)); break;
      case VTYPE_INT: value = g_variant_new_int32(list->GetInt(i)); break;
      case VTYPE_DOUBLE: value = g_variant_new_double(list->GetDouble(i)); break;
      case VTYPE_STRING: value = g_variant_new_string(list->GetString(i).ToString().c_str()); break;
      case VTYPE_LIST: value = ToVariant(list->GetList(i)); break;
      default: value = g_variant_new("()"); break;
    }
    // The "v" format boxes each element, and the builder sinks the floating value.
    g_variant_builder_add(&builder, "v", value);
  }
  // The builder returns a floating reference.
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefListValue> FromVariant(GVariant* variant) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  FromVariant(variant, list);
  return list;
}

void FromVariant(GVariant* variant, CefRefPtr<CefListValue> list) {
  // A null variant, or one that is not an "av", leaves `list` untouched. Otherwise the size is set
  // first, so every index written below exists.
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return;
  size_t size = g_variant_n_children(variant);
  list->SetSize(size);
  for (size_t i = 0; i < size; ++i) {
    // Both the child and its unboxed content are new references, released at the end of each pass.
    GVariant* boxed = g_variant_get_child_value(variant, i);
    GVariant* value = g_variant_get_variant(boxed);
    int index = static_cast<int>(i);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
      list->SetBool(index, g_variant_get_boolean(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
      list->SetInt(index, g_variant_get_int32(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
      list->SetDouble(index, g_variant_get_double(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
      list->SetString(index, std::string(g_variant_get_string(value, nullptr)));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE("av")))
      list->SetList(index, FromVariant(value));
    else
      list->SetNull(index);
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
}

CefRefPtr<CefProcessMessage> MessageFrom(const char* name, GVariant* parameters) {
  // A null name becomes an empty one.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(name ? name : ""));
  FromVariant(parameters, message->GetArgumentList());
  // Delivered messages are read-only copies, as with every engine.
  return engine::CopyForDelivery(message);
}

}  // namespace korvane::webkit

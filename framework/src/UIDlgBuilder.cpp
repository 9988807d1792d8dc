/*
 * Builds a control tree from an XML layout. Create takes the text either inline or by name through
 * the resource manager, parses it with pugixml and rejects documents nested deeper than
 * kMaxLayoutDepth. For a Window root with a paint manager, it applies window attributes and fonts
 * first. Parse then walks the elements recursively, creating built-in controls or asking the
 * callback for others. It adds each control to its parent's container, then sets the control's XML
 * attributes. Errors leave a message in m_sError and a null result.
 */
#include "duilib/UIDlgBuilder.h"

#include "Parse.h"
#include "duilib/UIButton.h"
#include "duilib/UIContainer.h"
#include "duilib/UIHorizontalLayout.h"
#include "duilib/UILabel.h"
#include "duilib/UIResourceManager.h"
#include "duilib/UIVerticalLayout.h"

#include <pugixml.hpp>

#include <algorithm>

namespace DuiLib {

namespace {

using detail::FromUtf8;
using detail::ParseBool;
using detail::ParseInt;
using detail::ParseRect;
using detail::ParseSize;

CControlUI* CreateBuiltIn(const std::u16string& tag) {
  if (tag == u"Control") return new CControlUI;
  if (tag == u"Container") return new CContainerUI;
  if (tag == u"VerticalLayout") return new CVerticalLayoutUI;
  if (tag == u"HorizontalLayout") return new CHorizontalLayoutUI;
  // Label and Text both make a CLabelUI; any other tag gives null.
  if (tag == u"Label" || tag == u"Text") return new CLabelUI;
  if (tag == u"Button") return new CButtonUI;
  return nullptr;
}

void ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* manager) {
  for (const pugi::xml_attribute& a : window.attributes()) {
    std::u16string name = FromUtf8(a.name()), value = FromUtf8(a.value());
    LPCTSTR v = value.c_str();
    if (name == u"size") {
      SIZE sz = ParseSize(v);
      manager->SetInitSize(sz.cx, sz.cy);
    } else if (name == u"mininfo") {
      SIZE sz = ParseSize(v);
      manager->SetMinInfo(sz.cx, sz.cy);
    } else if (name == u"maxinfo") {
      SIZE sz = ParseSize(v);
      manager->SetMaxInfo(sz.cx, sz.cy);
    } else if (name == u"caption") {
      RECT rc = ParseRect(v);
      manager->SetCaptionRect(rc);
    } else if (name == u"sizebox") {
      RECT rc = ParseRect(v);
      manager->SetSizeBox(rc);
    } else if (name == u"roundcorner") {
      SIZE sz = ParseSize(v);
      manager->SetRoundCorner(sz.cx, sz.cy);
    } else if (name == u"bktrans") {
      manager->SetBackgroundTransparent(ParseBool(v));
    }
    // Other window attributes (showdirty, alpha, ...) have no effect here.
  }
}

void AddFont(const pugi::xml_node& font, CPaintManagerUI* manager) {
  std::u16string name = FromUtf8(font.attribute("name").value());
  // A missing attribute reads as empty text, so size parses as 0 and each flag as false.
  int size = static_cast<int>(ParseInt(FromUtf8(font.attribute("size").value()).c_str()));
  bool bold = ParseBool(FromUtf8(font.attribute("bold").value()).c_str());
  bool underline = ParseBool(FromUtf8(font.attribute("underline").value()).c_str());
  bool italic = ParseBool(FromUtf8(font.attribute("italic").value()).c_str());
  bool shared = ParseBool(FromUtf8(font.attribute("shared").value()).c_str());
  bool isDefault = ParseBool(FromUtf8(font.attribute("default").value()).c_str());
  pugi::xml_attribute id = font.attribute("id");
  // A font with an id is registered under that id, and default also makes it the default font, so
  // a font with neither does nothing.
  if (id) manager->AddFont(static_cast<int>(ParseInt(FromUtf8(id.value()).c_str())), name.c_str(), size, bold, underline,
                           italic, shared);
  if (isDefault) manager->SetDefaultFont(name.c_str(), size, bold, underline, italic, shared);
}

// Deeper than any window's layout; the builder, layout and painting walk the tree recursively.
constexpr int kMaxLayoutDepth = 200;

// How many levels of children the element has, walked without recursion.
int DepthOf(const pugi::xml_node& root) {
  pugi::xml_node node = root.first_child();
  // For a Window holding A, with child B, and then C: A is at depth 1 and B at depth 2, and the
  // climb from C back to the root returns 2. Every node kind counts, text included.
  int depth = node ? 1 : 0, deepest = depth;
  while (node) {
    if (node.first_child()) {
      node = node.first_child();
      deepest = std::max(deepest, ++depth);
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      if (--depth == 0) return deepest;
    }
    node = node.next_sibling();
  }
  return deepest;
}

// Builds the controls for the element children of `node` into `parent` (or, when there is no
// parent, the first alone, as the root).
CControlUI* Parse(const pugi::xml_node& node, CControlUI* parent, IDialogBuilderCallback* callback,
                  CPaintManagerUI* manager) {
  CControlUI* first = nullptr;
  for (const pugi::xml_node& element : node.children()) {
    if (element.type() != pugi::node_element) continue;
    std::u16string tag = FromUtf8(element.name());
    // Tags that are not controls are skipped along with their contents; Create reads Window and
    // Font from the root itself.
    if (tag == u"Window" || tag == u"Font" || tag == u"Image" || tag == u"Default" || tag == u"Style") continue;
    CControlUI* control = CreateBuiltIn(tag);
    // A tag the framework does not know is the window's to make; without a control it is
    // left out, with everything inside it.
    if (!control && callback) control = callback->CreateControl(tag.c_str());
    if (!control) continue;
    // A window has one root: a further top-level control would be held by nothing.
    if (!parent && first) {
      delete control;
      continue;
    }

    // Children are built into the control before it joins its parent, and attributes are set only
    // after both.
    if (element.first_child()) Parse(element, control, callback, manager);

    if (parent) {
      auto* container = static_cast<IContainerUI*>(parent->GetInterface(DUI_CTR_ICONTAINER));
      // When the parent is no container or refuses the control, the control is deleted.
      if (!container || !container->Add(control)) {
        delete control;
        continue;
      }
    } else if (manager) {
      // Only the root is given the manager here.
      control->SetManager(manager, nullptr, false);
    }
    for (const pugi::xml_attribute& a : element.attributes()) {
      std::u16string name = FromUtf8(a.name()), value = FromUtf8(a.value());
      control->SetAttribute(name.c_str(), value.c_str());
    }
    if (!first) first = control;
  }
  return first;
}

}  // namespace

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  m_sError.Empty();
  std::string text;
  // A numeric resource id is refused; only names or inline text are accepted.
  if (IS_INTRESOURCE(xml.m_lpstr)) {
    m_sError = _T("layouts are named, not numbered");
    return nullptr;
  }
  // Text starting with '<' is the layout itself. Anything else is a name, possibly remapped by the
  // resource manager, whose data is loaded.
  if (xml.m_lpstr[0] == u'<') {
    text = detail::ToUtf8(xml.m_lpstr);
  } else {
    LPCTSTR name = xml.m_lpstr;
    if (CResourceManager* resources = CResourceManager::GetInstance())
      if (LPCTSTR mapped = resources->GetXmlPath(name)) name = mapped;
    if (!CPaintManagerUI::LoadResourceData(name, text)) {
      m_sError = CDuiString(_T("layout not found: ")) + xml.m_lpstr;
      return nullptr;
    }
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    m_sError = CDuiString(_T("layout does not parse: ")) + FromUtf8(parsed.description()).c_str();
    return nullptr;
  }
  pugi::xml_node root = doc.document_element();
  // The depth is checked before anything is built, so the recursive builder never goes deeper than
  // this.
  if (DepthOf(root) > kMaxLayoutDepth) {
    m_sError = _T("layout nests too deep");
    return nullptr;
  }
  // Window attributes and fonts are applied only when there is a manager and the root is a Window;
  // other roots go straight to Parse.
  if (manager && std::string(root.name()) == "Window") {
    ApplyWindowAttributes(root, manager);
    for (const pugi::xml_node& font : root.children("Font")) AddFont(font, manager);
  }
  CControlUI* control = Parse(root, parent, callback, manager);
  // A layout whose tags the builder and callback cannot turn into any control also returns null.
  if (!control) m_sError = _T("layout has no controls");
  return control;
}

}  // namespace DuiLib

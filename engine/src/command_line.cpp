// Command lines as Chromium keeps them: switches in a map and in their order, "--" ends
// the switches, names lower-cased as on Windows.
#include "include/cef_command_line.h"

#include <engine/command_line_impl.h>

#include <algorithm>

namespace {

// Turns a switch name into its map key by stripping at most two leading dashes and lower-casing
// only ASCII A to Z. So "--Foo", "-foo" and "foo" all become "foo", while "---x" keeps one dash
// and becomes "-x".
std::u16string SwitchKey(std::u16string name) {
  size_t dashes = 0;
  while (dashes < name.size() && dashes < 2 && name[dashes] == u'-') ++dashes;
  name.erase(0, dashes);
  for (auto& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name;
}

// A switch token: "--name", "--name=value", "-name" (Windows also takes "/name").
bool ParseSwitch(const std::u16string& token, std::u16string* name, std::u16string* value) {
  // Picks the prefix length: "--" gives 2, a single "-" or "/" gives 1, and anything else gives 0.
  // A bare "-" or "--" leaves nothing after the prefix, so it is not a switch.
  size_t prefix = token.rfind(u"--", 0) == 0 ? 2 : (token.rfind(u"-", 0) == 0 || token.rfind(u"/", 0) == 0) ? 1 : 0;
  if (!prefix || token.size() == prefix) return false;
  std::u16string body = token.substr(prefix);
  // Splits at the first '=' only, so "--a=b=c" gives name "a" and value "b=c". Without '=' the
  // value is empty, and Tokens then writes "--a" and "--a=" the same way.
  size_t eq = body.find(u'=');
  *name = SwitchKey(body.substr(0, eq));
  *value = eq == std::u16string::npos ? std::u16string() : body.substr(eq + 1);
  // A token such as "--=x" has an empty name and is rejected, so Init keeps it as an argument.
  return !name->empty();
}

// Splits with Windows rules: spaces and tabs separate tokens outside quotes, a double quote
// toggles quoting, and backslashes are literal unless a run of them ends at a quote.
std::vector<std::u16string> SplitWindowsCommandLine(const std::u16string& s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size()) break;
    std::u16string token;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) {
      size_t slashes = 0;
      while (i < s.size() && s[i] == u'\\') ++slashes, ++i;
      // Before a quote, each pair of backslashes becomes one backslash, and an odd one left over
      // makes the quote literal. For example, three backslashes and a quote give one backslash and
      // a quote, while two give one backslash and toggle quoting.
      if (i < s.size() && s[i] == u'"') {
        token.append(slashes / 2, u'\\');
        if (slashes % 2) {
          token += u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes not followed by a quote are kept as they are, and the next character is
        // taken only if it does not end the token.
        token.append(slashes, u'\\');
        if (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) token += s[i++];
      }
    }
    // A quoted empty string such as "" still yields an empty token.
    out.push_back(token);
  }
  return out;
}

// Quotes a token so that SplitWindowsCommandLine reads it back unchanged. A token with no space,
// tab or quote passes as it is, and an empty one becomes "".
std::u16string Quote(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more is added to escape it, so one backslash
    // then a quote becomes three backslashes and the quote. Before other characters, backslashes
    // stay single.
    out.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so the closing quote added next is not escaped.
  out.append(slashes * 2, u'\\');
  return out + u"\"";
}

// switches_ maps each normalized name to its value, and order_ keeps those names in first-append
// order for output. arguments_ holds the non-switch tokens, and wrappers_ holds the tokens written
// before the program.
class CommandLineImpl : public CefCommandLine {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl;
    copy->program_ = program_;
    copy->switches_ = switches_;
    copy->order_ = order_;
    copy->arguments_ = arguments_;
    copy->wrappers_ = wrappers_;
    return copy.get();
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::u16string> tokens;
    // A null argv entry becomes an empty token instead of being skipped, so token positions still
    // match argv.
    for (int i = 0; i < argc; ++i) tokens.push_back(CefString(argv[i] ? argv[i] : "").ToString16());
    Init(tokens);
  }
  void InitFromString(const CefString& command_line) override { Init(SplitWindowsCommandLine(command_line)); }
  void Reset() override {
    program_.clear();
    switches_.clear();
    order_.clear();
    arguments_.clear();
    wrappers_.clear();
  }
  void GetArgv(std::vector<CefString>& argv) override {
    argv.clear();
    for (const auto& token : Tokens()) argv.push_back(token);
  }
  CefString GetCommandLineString() override {
    std::u16string out;
    for (const auto& token : Tokens()) out += (out.empty() ? u"" : u" ") + Quote(token);
    return out;
  }
  CefString GetProgram() override { return program_; }
  void SetProgram(const CefString& program) override { program_ = program; }
  bool HasSwitches() override { return !switches_.empty(); }
  // Lookups normalize the name too, so HasSwitch("--Foo") finds a switch appended as "foo".
  bool HasSwitch(const CefString& name) override { return switches_.count(SwitchKey(name)) != 0; }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(SwitchKey(name));
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  // Fills the output in the map's key order, not in the order the switches were appended.
  void GetSwitches(SwitchMap& switches) override {
    switches.clear();
    for (const auto& [name, value] : switches_) switches[name] = value;
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    std::u16string key = SwitchKey(name);
    if (key.empty()) return;
    // A repeated switch keeps its first position in order_ but takes the latest value.
    if (!switches_.count(key)) order_.push_back(key);
    switches_[key] = value;
  }
  bool HasArguments() override { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) override {
    arguments.clear();
    for (const auto& a : arguments_) arguments.push_back(a);
  }
  void AppendArgument(const CefString& argument) override { arguments_.push_back(argument); }
  // The wrapper string is split with the Windows rules, and its tokens go before every existing
  // wrapper, so the most recently prepended wrapper comes first.
  void PrependWrapper(const CefString& wrapper) override {
    auto parts = SplitWindowsCommandLine(wrapper);
    wrappers_.insert(wrappers_.begin(), parts.begin(), parts.end());
  }

 private:
  // Rebuilds from scratch. The first token is the program, switches are parsed until a bare "--",
  // and every token after that is an argument. A non-switch token before "--" is also an argument,
  // and switches after it are still parsed.
  void Init(const std::vector<std::u16string>& tokens) {
    Reset();
    if (tokens.empty()) return;
    program_ = tokens[0];
    bool switchesDone = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
      std::u16string name, value;
      if (!switchesDone && tokens[i] == u"--") {
        switchesDone = true;
      } else if (!switchesDone && ParseSwitch(tokens[i], &name, &value)) {
        AppendSwitchWithValue(name, value);
      } else {
        arguments_.push_back(tokens[i]);
      }
    }
  }
  // Output order is wrappers, program, switches in first-append order, then "--" and the arguments
  // if there are any. The "--" stops an argument that looks like a switch from being parsed as one
  // on a later Init.
  std::vector<std::u16string> Tokens() const {
    std::vector<std::u16string> out = wrappers_;
    out.push_back(program_);
    for (const auto& name : order_) {
      // order_ and switches_ gain names together in AppendSwitchWithValue and are cleared together
      // in Reset, so at() always finds the name.
      const std::u16string& value = switches_.at(name);
      out.push_back(u"--" + name + (value.empty() ? u"" : u"=" + value));
    }
    if (!arguments_.empty()) out.push_back(u"--");
    out.insert(out.end(), arguments_.begin(), arguments_.end());
    return out;
  }

  std::u16string program_;
  std::map<std::u16string, std::u16string> switches_;
  std::vector<std::u16string> order_;
  std::vector<std::u16string> arguments_;
  std::vector<std::u16string> wrappers_;

  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// Guards g_global, the process-wide command line that is set by SetGlobalCommandLine or created
// empty on first request.
base::Lock g_globalLock;
CefRefPtr<CefCommandLine> g_global;

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLineImpl; }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  base::AutoLock hold(g_globalLock);
  if (!g_global) g_global = new CommandLineImpl;
  return g_global;
}

namespace korvane::engine {

// Replaces the shared instance, and callers that already hold the previous one keep their own
// reference to it.
void SetGlobalCommandLine(CefRefPtr<CefCommandLine> commandLine) {
  base::AutoLock hold(g_globalLock);
  g_global = commandLine;
}

}  // namespace korvane::engine

// CefCommandLine from a string (the program's own command line, as GetCommandLineW gives it)
// and from an argument vector (the NUL-separated input): parsing and every query on the result.
#include "include/cef_command_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  CefRefPtr<CefCommandLine> fromString = CefCommandLine::CreateCommandLine();
  fromString->InitFromString(CefString(text));

  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\0')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  std::vector<const char*> argv;
  for (const std::string& piece : pieces) argv.push_back(piece.c_str());
  CefRefPtr<CefCommandLine> fromArgv = CefCommandLine::CreateCommandLine();
  fromArgv->InitFromArgv(static_cast<int>(argv.size()), argv.data());

  for (CefRefPtr<CefCommandLine> line : {fromString, fromArgv}) {
    line->GetCommandLineString();
    line->GetProgram();
    line->HasSwitches();
    line->HasArguments();
    line->GetSwitchValue("type");
    line->HasSwitch("ppapi-flash-path");
    CefCommandLine::SwitchMap switches;
    line->GetSwitches(switches);
    CefCommandLine::ArgumentList arguments;
    line->GetArguments(arguments);
    CefRefPtr<CefCommandLine> copy = line->Copy();
    copy->AppendSwitchWithValue("type", "renderer");
    copy->GetCommandLineString();
  }
  return 0;
}

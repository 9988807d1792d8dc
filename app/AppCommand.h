// The commands a game page sends as "app:" link addresses.
#pragma once

#include <string>
#include <vector>

// The command of an "app:" address (what follows "app:"): tokens separated by runs of "|",
// each trimmed of white space; the list ends at the first token that is empty after trimming.
std::vector<std::u16string> SplitAppCommand(const std::u16string& rest);

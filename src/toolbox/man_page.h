// The manual page zentrivox(1), written from the switch table so that the
// two cannot drift apart: a build step prints it (man_page_main.cpp) and the
// install puts it into share/man/man1.
#pragma once
#include <string>
#include <vector>

#include "toolbox/toolbox.h"

namespace zvx {

/// The page in roff (man macros) for the program version.
std::string man_page(const std::vector<ToolboxSwitch>& switches, const std::string& version);

}  // namespace zvx

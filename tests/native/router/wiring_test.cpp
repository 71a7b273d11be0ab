// The program's wiring: once every subsystem has bound its bodies, no
// command of the table is left to answer that it cannot be used yet.
#include <gtest/gtest.h>

#include "router/command_table.h"

namespace zvx {
namespace {

TEST(Wiring, EveryCommandOfTheTableHasItsBody) {
  CommandTable table;
  wire_all_commands(table);
  for (const CommandSpec& spec : command_specs()) EXPECT_TRUE(table.bound(spec.name)) << spec.name;
}

}  // namespace
}  // namespace zvx

/*
 * Feeds one short PostScript program through a fresh interpreter and compares the stack text.
 */
#include <gtest/gtest.h>

#include "ps/interp.h"
#include "ps/show.h"

TEST(EpsSmoke, Runs) {
  zvx::eps::Interpreter in;
  auto r = zvx::eps::run_program(in, "1 2 add");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(zvx::eps::show_stack(in), "3");
}

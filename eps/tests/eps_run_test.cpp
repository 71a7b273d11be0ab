// The eps-run driver's command line: the step limit in digits and in
// exponent form, and what it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string out;  // standard output and error together
};

Outcome eps_run(const std::string& limit, const std::string& program) {
  const std::string cmd = std::string(ZVX_EPS_RUN) + " --step-limit '" + limit + "' -e '" + program + "' 2>&1";
  Outcome o{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
  const int w = ::pclose(p);
  o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return o;
}

TEST(EpsRun, StepLimitInDigitsAndExponentForm) {
  // Three pushes take three steps: a limit of 3 holds them, 2 does not.
  struct Case {
    const char* limit;
    bool runs;
  } cases[] = {
      {"3", true},     {"2", false},   {"3e0", true},   {"1e10", true},  {"1E10", true},
      {"1e+10", true}, {"0.3e1", true}, {"30e-1", true}, {"2e0", false}, {"18446744073709551615", true},
  };
  for (const auto& c : cases) {
    Outcome o = eps_run(c.limit, "1 2 3");
    if (c.runs) {
      EXPECT_EQ(o.status, 0) << c.limit << ": " << o.out;
      EXPECT_EQ(o.out, "1 2 3\n") << c.limit;
    } else {
      EXPECT_EQ(o.status, 1) << c.limit;
      EXPECT_NE(o.out.find("実行ステップが上限"), std::string::npos) << c.limit << ": " << o.out;
    }
  }
}

TEST(EpsRun, StepLimitOfOtherFormsIsRefused) {
  // Before, "1e10" and "12abc" were read as their leading digits and "abc"
  // as 0; a limit the driver cannot read whole is refused with its text.
  for (const char* limit : {"abc", "", "12abc", "1.5", "1e-1", "-5", "1e", "1e20", "18446744073709551616", ".e3"}) {
    Outcome o = eps_run(limit, "1 2 3");
    EXPECT_EQ(o.status, 2) << limit << ": " << o.out;
    EXPECT_EQ(o.out, std::string("--step-limit には 0 以上の整数を指定してください（例: 20000000 や 2e7）: ") + limit + "\n")
        << limit;
  }
}

}  // namespace

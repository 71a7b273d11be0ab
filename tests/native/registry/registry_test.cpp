// The registry stand-in: names, typed values, Windows errors, the hive file
// under faults, broken files and concurrent writers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../core/test_dir.h"
#include "registry/registry.h"

namespace zvx::reg {
namespace {

// Supplies a registry.json path in a directory made for the test. Nothing creates the file here,
// so a test starts with no hive on disk until it commits a transaction or plants the bytes itself.
class RegistryHive : public ::testing::Test {
 protected:
  std::string file() const { return dir / "registry.json"; }
  test::TestDir dir;
};

TEST_F(RegistryHive, NamesIgnoreCaseAndKeepTheirs) {
  Hive hive(file());
  // The early return hands a failed create_key back as the result of the whole edit, so set_value
  // is not tried on a key that does not exist.
  ASSERT_TRUE(hive.transact([](Editor& ed) {
    if (auto r = ed.create_key("Software\\Quarnelbury\\Zentrivox"); !r) return r;
    return ed.set_value("Software\\Quarnelbury\\Zentrivox", "ShellMenuInit", Value::sz("1"));
  }));
  EXPECT_TRUE(hive.open_key("SOFTWARE\\quarnelbury\\ZENTRIVOX"));
  // Here the existing keys and the value are spelled in other cases. A case-sensitive match would
  // add a second "software" branch, and the listings below would return two names instead of the
  // one first created.
  ASSERT_TRUE(hive.transact([](Editor& ed) {
    if (auto r = ed.create_key("software\\QUARNELBURY\\Zentrivox\\Sub"); !r) return r;
    return ed.set_value("software\\quarnelbury\\zentrivox", "SHELLMENUINIT", Value::sz("0"));
  }));
  // One vector serves all three listings, and each comparison expects a single name, so a listing
  // has to replace the earlier contents and not append to them.
  std::vector<std::string> names;
  ASSERT_TRUE(hive.subkey_names("", names));
  EXPECT_EQ(names, std::vector<std::string>{"Software"});
  ASSERT_TRUE(hive.subkey_names("software", names));
  EXPECT_EQ(names, std::vector<std::string>{"Quarnelbury"});
  ASSERT_TRUE(hive.value_names("Software\\Quarnelbury\\Zentrivox", names));
  EXPECT_EQ(names, std::vector<std::string>{"ShellMenuInit"});
  Value v;
  ASSERT_TRUE(hive.query_value("Software\\Quarnelbury\\Zentrivox", "shellmenuinit", v));
  EXPECT_EQ(v, Value::sz("0"));
  // Folding reaches past ASCII: a plain A-Z conversion would leave the Ä as it is.
  EXPECT_EQ(fold_name("ÄBC"), "äbc");
}

TEST_F(RegistryHive, TypedValuesSurviveTheFile) {
  // These are edge values: an empty value name, an empty string in the middle of a list, the
  // largest 32-bit and 64-bit numbers, and bytes that include a NUL and are not valid UTF-8. The
  // 64-bit maximum lies above 2^53, so passing it through a double would change it. The explicit
  // length 4 keeps the bytes after the NUL.
  const std::pair<const char*, Value> values[] = {
      {"", Value::sz("Zentrivox で開く")},
      {"Exp", Value::expand_sz("%APPDATA%\\x")},
      {"Multi", Value::multi_sz({"a", "", "b"})},
      {"D", Value::dword(0xFFFFFFFFu)},
      {"Q", Value::qword(0xFFFFFFFFFFFFFFFFull)},
      {"Bin", Value::binary(std::string("\0\x01\xFFz", 4))},
  };
  Hive hive(file());
  ASSERT_TRUE(hive.transact([&](Editor& ed) {
    if (auto r = ed.create_key("K"); !r) return r;
    for (const auto& [name, v] : values)
      if (auto r = ed.set_value("K", name, v); !r) return r;
    return RegStatus{};
  }));
  for (const auto& [name, v] : values) {
    Value got;
    // A new Hive for each query means the answer has to come from the file, not from state in the
    // object that wrote it.
    ASSERT_TRUE(Hive(file()).query_value("k", name, got)) << name;
    EXPECT_EQ(got, v) << name;
  }
}

TEST_F(RegistryHive, FailuresCarryWindowsCodesAndTexts) {
  Hive hive(file());
  Value v;
  // No hive file exists yet. That counts as an empty tree, so the key is reported as not found
  // rather than the database as bad.
  EXPECT_EQ(hive.query_value("Missing", "", v).code(), kErrorFileNotFound);
  EXPECT_EQ(hive.query_value("Missing", "", v).text(), "指定されたファイルが見つかりません。 (os error 2)");
  // The doubled backslash leaves an empty name between two separators. The next case is one
  // character above the 255 that Windows allows for a key name.
  EXPECT_EQ(hive.open_key("a\\\\b").code(), kErrorInvalidParameter);
  EXPECT_EQ(hive.open_key(std::string(256, 'k')).code(), kErrorInvalidParameter);
  ASSERT_TRUE(hive.transact([](Editor& ed) { return ed.create_key("A\\B"); }));
  struct Case {
    std::function<RegStatus(Editor&)> edit;
    std::uint32_t code;
  };
  // Each case runs as its own transaction on the same tree. Because all of them fail, none
  // disturbs the next. The last one fills in a Value by hand to get 2^33 into a DWORD, which holds
  // at most 2^32 - 1.
  const Case cases[] = {
      {[](Editor& ed) { return ed.set_value("Nope", "x", Value::sz("1")); }, kErrorFileNotFound},
      {[](Editor& ed) { return ed.delete_key("A"); }, kErrorAccessDenied},  // it has a subkey
      {[](Editor& ed) { return ed.delete_tree("Nope"); }, kErrorFileNotFound},
      {[](Editor& ed) { return ed.delete_value("A", "none"); }, kErrorFileNotFound},
      {[](Editor& ed) { return ed.set_value("A", "d", Value{ValueType::Dword, {}, {}, 1ull << 33}); },
       kErrorInvalidData},
  };
  for (const auto& c : cases) EXPECT_EQ(hive.transact(c.edit).code(), c.code);
  // A failing edit writes nothing, even what it changed before failing.
  std::string before = test::file_bytes(file());
  EXPECT_FALSE(hive.transact([](Editor& ed) {
    auto ignored = ed.create_key("New");
    (void)ignored;
    return RegStatus(kErrorAccessDenied);
  }));
  EXPECT_EQ(test::file_bytes(file()), before);
  ASSERT_TRUE(hive.transact([](Editor& ed) { return ed.delete_tree("a"); }));
  EXPECT_EQ(hive.open_key("A\\B").code(), kErrorFileNotFound);
}

TEST_F(RegistryHive, BrokenFilesAreReportedAndKeptBeside) {
  // Each text breaks a different rule: JSON syntax, the format marker, the DWORD range, no
  // backslash inside a key name, and known type names. One bad node is enough to refuse the whole
  // tree.
  const char* broken[] = {
      "{not json",
      R"({"format":"something else","root":{}})",
      R"({"format":"zentrivox-registry","root":{"values":{"x":{"type":"REG_DWORD","data":-1}}}})",
      R"({"format":"zentrivox-registry","root":{"keys":{"a\\b":{}}}})",
      R"({"format":"zentrivox-registry","root":{"values":{"x":{"type":"REG_NONSENSE","data":""}}}})",
  };
  for (const char* text : broken) {
    test::put_file(file(), text);
    Hive hive(file());
    Key root;
    EXPECT_EQ(hive.read(root).code(), kErrorBadDb) << text;
    // A read only reports the damage, while a write sets the old bytes aside and starts from an
    // empty tree. The next round expects its own text in the .broken file, so an earlier copy is
    // replaced.
    ASSERT_TRUE(hive.transact([](Editor& ed) { return ed.create_key("Fresh"); })) << text;
    EXPECT_EQ(test::file_bytes(file() + ".broken"), text);
    EXPECT_TRUE(hive.open_key("Fresh"));
  }
  // Deep nesting is refused, not recursed into.
  std::string deep = R"({"format":"zentrivox-registry","root":)";
  // Each level opens two objects, hence the two closing braces per level below. The result is
  // well-formed JSON, so only its depth can be the reason for refusal.
  for (int i = 0; i < 200; ++i) deep += R"({"keys":{"k":)";
  deep += "{}";
  for (int i = 0; i < 200; ++i) deep += "}}";
  deep += "}";
  test::put_file(file(), deep);
  Key root;
  EXPECT_EQ(Hive(file()).read(root).code(), kErrorBadDb);
}

TEST_F(RegistryHive, AFailedWriteLeavesTheOldTree) {
  Hive first(file());
  ASSERT_TRUE(first.transact([](Editor& ed) { return ed.create_key("Old"); }));
  const std::string before = test::file_bytes(file());
  // The fault moves one position further each round, until a run finishes without meeting it or
  // succeeds in spite of it.
  for (std::size_t at = 0;; ++at) {
    FaultFs fs(at, FaultFs::Mode::Once);
    Hive hive(file(), fs);
    auto st = hive.transact([](Editor& ed) { return ed.create_key("New\\Deeper"); });
    if (!fs.fired()) {
      ASSERT_TRUE(st);
      break;
    }
    const std::string now = test::file_bytes(file());
    if (!st) {
      EXPECT_EQ(st.code(), kErrorCantWrite);
      EXPECT_EQ(now, before) << "fault at " << at;
    }
    // Old or new, never torn; no temporary file left.
    Key root;
    // This reader does not use the faulty file system, so a failure here means damage on disk.
    EXPECT_TRUE(Hive(file()).read(root)) << at;
    for (const auto& name : test::names_in(dir.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    // A fault can fire and the transaction still succeed. The tree then holds the new key, and
    // comparing later failures with the old bytes would no longer mean anything.
    if (st) break;
  }
  EXPECT_TRUE(Hive(file()).open_key("New\\Deeper"));
  EXPECT_TRUE(Hive(file()).open_key("Old"));
}

TEST_F(RegistryHive, ConcurrentWritersNeverLoseAChange) {
  constexpr int kProcs = 4, kEach = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      Hive hive(file());
      for (int i = 0; i < kEach; ++i) {
        // Reading the old count and storing the new one happen inside one transaction. With the
        // read outside, two processes could both see 7 and both store 8, and one increment would
        // be lost.
        auto st = hive.transact([&](Editor& ed) {
          if (auto r = ed.create_key("Count"); !r) return r;
          const Value* v = ed.root().find("Count")->value("n");
          return ed.set_value("Count", "n", Value::dword(v ? static_cast<std::uint32_t>(v->number) + 1 : 1));
        });
        // Leaving through _exit skips the fixture's destructors and the test runner in the child.
        // The exit status is how a failure reaches the parent.
        if (!st) ::_exit(1);
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Value v;
  ASSERT_TRUE(Hive(file()).query_value("Count", "n", v));
  EXPECT_EQ(v.number, std::uint64_t(kProcs * kEach));
}

TEST_F(RegistryHive, ReplaceTreePutsBackASnapshotExactly) {
  Hive hive(file());
  ASSERT_TRUE(hive.transact([](Editor& ed) {
    if (auto r = ed.create_key("A\\Verb\\command"); !r) return r;
    if (auto r = ed.set_value("A\\Verb", "Icon", Value::expand_sz("x,0")); !r) return r;
    return ed.set_value("A\\Verb\\command", "", Value::multi_sz({"a", "b"}));
  }));
  std::optional<Key> saved, missing;
  ASSERT_TRUE(hive.snapshot("a\\verb", saved));
  // A missing key is a successful snapshot with an empty optional, so callers can tell "was not
  // there" from an error.
  ASSERT_TRUE(hive.snapshot("a\\none", missing));
  ASSERT_TRUE(saved);
  EXPECT_FALSE(missing);
  const std::string before = test::file_bytes(file());
  // The tree is disturbed in three ways: the saved branch is lost, a branch appears where none
  // was, and the key returns empty under another spelling.
  ASSERT_TRUE(hive.transact([](Editor& ed) {
    if (auto r = ed.delete_tree("A\\Verb"); !r) return r;
    if (auto r = ed.create_key("A\\none\\x"); !r) return r;
    return ed.create_key("a\\VERB");
  }));
  ASSERT_TRUE(hive.transact([&](Editor& ed) {
    if (auto r = ed.replace_tree("A\\Verb", saved); !r) return r;
    // Replacing with an empty optional removes the branch. The byte comparison below then also
    // proves that the spelling "Verb" came back, not just the values.
    return ed.replace_tree("A\\none", missing);
  }));
  EXPECT_EQ(test::file_bytes(file()), before);
}

}  // namespace
}  // namespace zvx::reg

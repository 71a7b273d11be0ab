// Archives for the extraction tests, made by Python's zipfile: the same
// writer most third-party packs come from, and one that stores any name
// (climbing, absolute, drive, backslash) and link entries as asked.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_dir.h"

namespace zvx::test {

/// Runs a Python snippet with `z` bound to a zipfile.ZipFile open for
/// writing at `zip`; false when Python failed.
inline bool python_zip(const std::string& zip, const std::string& body) {
  TestDir dir;
  const std::string script = dir / "make.py";
  put_file(script, "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + body + "\nz.close()\n");
  const std::string cmd = "python3 '" + script + "' '" + zip + "'";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace zvx::test

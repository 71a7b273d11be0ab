// The tables behind the about box's notices, generated when the build is
// configured (linked_notices.cmake): they list what the link line holds.
#include "about/about.h"

namespace zvx::about {
namespace {

struct LinkedLibrary {
  const char* name;     // source package
  const char* version;
  const char* license;  // summary; the notice is what binds
  const char* files;    // the library files linked, ", "-joined
  const char* notice;   // the package's copyright file
};

struct CommonLicence {
  const char* id;    // "LGPL-2.1"
  const char* path;  // where the notices say it lies
  const char* text;
};

const LinkedLibrary kLinked[] = {
#include "linked_notices.inc"
};

const CommonLicence kCommon[] = {
#include "common_licences.inc"
    {nullptr, nullptr, nullptr},  // keeps the array valid when no notice refers to one
};

}  // namespace

Json linked_notices() {
  Json libraries = Json::array();
  for (const auto& lib : kLinked) {
    libraries.push_back({{"name", lib.name},
                         {"version", lib.version},
                         {"license", lib.license},
                         {"files", lib.files},
                         {"notice", lib.notice}});
  }
  Json licences = Json::array();
  for (const auto& l : kCommon) {
    if (!l.id) continue;
    licences.push_back({{"id", l.id}, {"path", l.path}, {"text", l.text}});
  }
  return Json{{"libraries", libraries}, {"licenses", licences}};
}

}  // namespace zvx::about

// Where the program's modules are: shared objects that only some roads of
// a program need (the editor's window, the test driver's page host, the
// image codecs), opened with dlopen on those roads so that every other
// start loads none of their libraries.
#pragma once
#include <string>

namespace zvx {

/// The installed layout: P/bin/<program> loads P/lib/zentrivox/modules/<module>.
/// A folder below the package's own: the loader's cache is never asked for
/// these private modules, so nothing in the package has to refresh it.
inline constexpr const char* kInstalledModuleFolder = "../lib/zentrivox/modules";

/// A module's path for an executable folder: beside the executable (the
/// build layout) when `exists` finds it there, else in the installed
/// layout's folder.
std::string program_module_path(const std::string& exe_folder, const std::string& file,
                                bool (*exists)(const std::string&));

/// A module of the running program: program_module_path for its folder, or
/// where the build that made the program put it (`build_path`, when given)
/// if no file is there: a copy of a test program in a folder of its own
/// still has the module of its build.
std::string running_program_module(const std::string& file, const char* build_path = nullptr);

}  // namespace zvx

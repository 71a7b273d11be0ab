// The notices of the about box: the libraries linked into the editor.
#pragma once
#include "core/json.h"

namespace zvx::about {

/// {libraries, licenses}. `libraries`: one entry per source package that the
/// editor links, sorted by name: {name, version, license, files, notice},
/// where `license` summarises the package's licences and `notice` is its
/// copyright file, verbatim. `licenses`: {id, path, text} of each common
/// licence that a notice refers to by its path.
Json linked_notices();

}  // namespace zvx::about

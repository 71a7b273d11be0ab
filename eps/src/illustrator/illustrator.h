// Illustrator EPS: the page body run with the procedure set's short names
// bound straight to operators, the prolog only read.
//
// Illustrator files carry a large procedure set (marked "Adobe_AGM_Core")
// that this interpreter could not run. The prolog is tokenised, never
// executed, to learn which short name stands for which longer one
// (/a /b ldf, /a /b load def); every short name that resolves to an
// operator is bound to it in userdict, the rest to a marker name whose use
// fails with a recognisable "AGM未解決:" text. Only the body runs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "convert/convert.h"
#include "dsc/dsc.h"
#include "svg/svg_writer.h"

namespace zvx::eps {

using IllustratorAliasMap = std::map<std::string, std::string, std::less<>>;

// The 43 built-in pairs, short name to long name.
IllustratorAliasMap illustrator_alias_map();

void string_map_insert(IllustratorAliasMap& map, std::string key, std::string value);

// The aliases the prolog defines (bytes 0 to the prolog's end).
IllustratorAliasMap scan_prolog_aliases(std::string_view prolog);

// `record_paints` keeps the paint records for the colour calibration.
std::variant<Drawing, EpsError> convert_illustrator_eps(std::string_view section, const Box& box, CmykMode mode,
                                                        unsigned decimals, bool record_paints = true);

}  // namespace zvx::eps

// LZW decoder (PostScript LZWDecode and TIFF compression 5).
//
// Codes are read most significant bit first; 256 is Clear, 257 End of data;
// the width starts at 9 bits and never exceeds 12. With `early` the width
// grows one code sooner (EarlyChange 1, the PostScript default).
#pragma once

#include <string_view>

#include "ascii85/ascii85.h"

namespace zvx::eps {

DecodeResult decode_lzw(std::string_view in, bool early, size_t max_out = kNoOutputLimit);

}  // namespace zvx::eps

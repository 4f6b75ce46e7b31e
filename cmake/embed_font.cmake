# embed_font.cmake - turns a gzip-compressed PSF console font into a C++ source
# file holding its bytes, so the program carries its font with it.
#
#   cmake -DINPUT=font.psf.gz -DOUTPUT=font.cpp -DSYMBOL=NAME -P embed_font.cmake
#
# The source defines  const unsigned char rv::NAME[]  and  const size_t rv::NAME_SIZE.
foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_font.cmake: ${var} is not set")
  endif()
endforeach()

set(raw "${OUTPUT}.psf")
execute_process(COMMAND gzip -dc "${INPUT}"
                OUTPUT_FILE "${raw}"
                RESULT_VARIABLE status
                ERROR_VARIABLE message)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "embed_font.cmake: cannot decompress ${INPUT}: ${message}")
endif()

file(READ "${raw}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size LESS 4)
  message(FATAL_ERROR "embed_font.cmake: ${INPUT} is too short to be a font")
endif()
# Sixteen bytes to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed_font.cmake; do not edit.
#include <cstddef>

namespace rv {

extern const unsigned char ${SYMBOL}[];
extern const size_t ${SYMBOL}_SIZE;

const unsigned char ${SYMBOL}[] = {
    ${bytes}
};
const size_t ${SYMBOL}_SIZE = ${size};

}  // namespace rv
")
file(REMOVE "${raw}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

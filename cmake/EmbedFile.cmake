# Turns one file into a C++ source that holds its bytes, for assets the native side shares with
# the page (the page serves the same file from ui/public).
#
#   cmake -DINPUT=file -DOUTPUT=out.cc -DNAMESPACE=tolm::x::generated -DSYMBOL=kName -P EmbedFile.cmake
#
# It defines `const unsigned char SYMBOL[]` and `const std::size_t SYMBOLSize`. The output is
# rewritten only when its content changes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n " bytes "${bytes}")
set(text "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
string(APPEND text "extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n")
string(APPEND text "const unsigned char ${SYMBOL}[] = {\n ${bytes}\n};\n")
string(APPEND text "const std::size_t ${SYMBOL}Size = ${size};\n}  // namespace ${NAMESPACE}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()

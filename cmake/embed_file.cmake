# SPDX-License-Identifier: Apache-2.0
# Turns a file into a C++ source that defines it as a byte array, so the
# program carries the file in its own data. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DHEADER=<include> -DNAMESPACE=<ns>
#         -DFUNCTION=<name> -P embed_file.cmake
# The source defines `std::span<const unsigned char> NAMESPACE::FUNCTION()`,
# declared in HEADER.
foreach(variable INPUT OUTPUT HEADER NAMESPACE FUNCTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_file.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the generated file readable (CMake's regular
# expressions have no counted repetition, hence the spelled-out pattern).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
string(STRIP "${bytes}" bytes)

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by embed_file.cmake; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

namespace {

constexpr unsigned char k_bytes[] = {
    ${bytes}
};

}  // namespace

std::span<const unsigned char> ${FUNCTION}() { return k_bytes; }

}  // namespace ${NAMESPACE}
")
# Rewriting only on change keeps dependants from rebuilding for nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

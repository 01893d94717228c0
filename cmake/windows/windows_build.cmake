# SPDX-License-Identifier: Apache-2.0
# What the Windows cross build needs beyond the toolchain file: included by
# the top-level CMakeLists.txt when building for Windows.

# Windows 10 and later (Asio wants the version named).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Everything linked statically (and stripped in Release builds), so the .exe
# files import system DLLs only:
# libstdc++, libgcc, winpthread and libgcrypt go into the programs, and
# find_library picks static archives rather than import libraries.
add_link_options(-static $<$<CONFIG:Release>:-s>)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The cross compiler does not search /usr/include, where Debian keeps the
# header-only libraries, and must never be pointed at it (glibc's headers
# would win over MinGW's). A folder of links to just those libraries stands
# in for it.
set(QUILLMAR_HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header_only_include)
file(MAKE_DIRECTORY ${QUILLMAR_HEADER_ONLY_INCLUDE})
foreach(entry asio asio.hpp CLI nlohmann stb)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
  endif()
  if(NOT EXISTS ${QUILLMAR_HEADER_ONLY_INCLUDE}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${QUILLMAR_HEADER_ONLY_INCLUDE}/${entry} SYMBOLIC)
  endif()
endforeach()
set(ASIO_INCLUDE_DIR ${QUILLMAR_HEADER_ONLY_INCLUDE} CACHE PATH "" FORCE)
set(STB_INCLUDE_DIR ${QUILLMAR_HEADER_ONLY_INCLUDE} CACHE PATH "" FORCE)
# Find modules for CLI11 and nlohmann_json on that folder; their own package
# files would add /usr/include.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/modules)

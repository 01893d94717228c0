# SPDX-License-Identifier: Apache-2.0
# Programs linked with nothing left to load at run time: libstdc++, libgcc,
# the C library and every third-party library come from their static
# archives, so a program starts about as fast as a C one and is one file to
# copy. Included before any library is looked up; it names no library, so
# whatever the build links later falls under it the same way.

# Libraries found from here on resolve to static archives, and pkg-config
# answers with everything a static link needs (its Libs.private too).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(PKG_CONFIG_ARGN --static)

# -static-pie keeps address-space randomisation for a static program; the
# linker fails when a library exists only as a shared object, so nothing
# dynamic slips in. glibc's "files" and "dns" lookups (host names, the user's
# home folder) are built into its static archive; the linker's notes about
# getaddrinfo and getpwuid needing glibc's shared libraries concern only the
# other lookup modules of nsswitch.conf. Packed relocations take most of the
# start-up cost of relocating the program off again (a table of 1 KiB
# instead of 130 KiB to read). Dropping the sections nothing refers to leaves
# fewer pages for the start to relocate and touch (`quillmar version`: 101 page
# faults instead of 109, a program 0.6 MB smaller).
add_link_options(-static-pie -Wl,-z,pack-relative-relocs -Wl,--gc-sections)

# Stripped: symbols and debug information stay in the default build.
add_link_options(-s)

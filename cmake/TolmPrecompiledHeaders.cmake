# Headers that most files include (the standard library's, JSON's, and in the test programs
# GoogleTest's) compiled once per tree into a precompiled header that every library, test program,
# benchmark and fuzz target of the same flags takes, in place of parsing them again in each of its
# files and batches. A precompiled header is usable only under the flags it was made with: one is
# made per optimisation level (`library` for the build type's, `test` for the test programs' -Og),
# every file is compiled with -pthread so that its _REENTRANT agrees, and -Winvalid-pch makes a
# header that would go unused an error (a warning where warnings are not errors).
#
# On by default, also where a compiler cache serves the build: a cold build (a fresh clone, a new
# machine) is the one that waits longest, and it gains most. The cache is told to take a file that
# uses the header by the header's contents (its documented sloppiness for precompiled headers), so a
# tree rebuilt from scratch still compiles from the cache; GCC's header comes out different in each
# tree, so another checkout of the same sources does not.
option(TOLM_PRECOMPILED_HEADERS "Compile the headers most files share once per tree" ON)
if(TOLM_PRECOMPILED_HEADERS AND CCACHE_PROGRAM)
  set(tolm_ccache_with_pch ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${tolm_ccache_with_pch})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${tolm_ccache_with_pch})
endif()

set(TOLM_PCH_HEADERS_library <algorithm> <array> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <system_error> <utility> <vector>
    <nlohmann/json.hpp>)
set(TOLM_PCH_HEADERS_test ${TOLM_PCH_HEADERS_library} <atomic> <thread> <gtest/gtest.h> <gmock/gmock.h>)

if(TOLM_PRECOMPILED_HEADERS)
  add_compile_options(-pthread)
  # GCC 12 keeps warning about the standard library's own code that it inlines (its known false
  # reports of bounds and overlaps in std::string) when that code comes from a precompiled header,
  # which it leaves unreported as system-header code otherwise: they stay warnings there, shown but
  # not failing the build, and remain errors in a build without precompiled headers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=array-bounds -Wno-error=stringop-overread -Wno-error=stringop-overflow
      -Wno-error=restrict)
  endif()
endif()

# tolm_precompiled_header_source(FAMILY [LIBS ...]): the target that makes the precompiled header of
# FAMILY, compiled as the targets that take it are (their options, and LIBS for the usage
# requirements, such as GoogleTest's definitions, that its headers read).
function(tolm_precompiled_header_source family)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  if(NOT TOLM_PRECOMPILED_HEADERS)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/precompiled/${family}.cc)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled header's own file: the header is what counts.\n")
  endif()
  add_library(tolm_pch_${family} OBJECT ${source})
  target_compile_options(tolm_pch_${family} PRIVATE ${TOLM_WARNINGS})
  target_link_libraries(tolm_pch_${family} PRIVATE ${P_LIBS})
  target_precompile_headers(tolm_pch_${family} PRIVATE ${TOLM_PCH_HEADERS_${family}})
endfunction()

# tolm_precompiled_headers(TARGET FAMILY): TARGET's files take FAMILY's precompiled header.
function(tolm_precompiled_headers target family)
  if(NOT TOLM_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM tolm_pch_${family})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

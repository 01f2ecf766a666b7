# Every folder under src/ is one module, built as the static library tolm_<name>.
# A module declares its layer and the modules it uses; configuration fails when a module
# would use one above it, so the layering stays a property of the link graph.
#
#   tolm_module(NAME storage LAYER 1 SOURCES a.cc b.cc USES platform LIBS PkgConfig::X)
#
# Modules of layer 4 may use those before them in their order (through their service headers
# only): the modules are defined in that order, so a use of a later one fails as not defined
# before it. In layer 0, platform uses base (the values its interfaces answer); in layer 1,
# network uses storage (link checks and digests of downloads); in layer 3, library uses
# game_folders (the names of game folders).
#
# Every library under src/ is made by tolm_module or tolm_module_library; tolm_check_libraries
# fails the configuration for one that is not, and for a library that links one meant for the
# executables only (the Linux implementations of the platform interfaces and the desktop).

set_property(GLOBAL PROPERTY TOLM_MODULES "")

# A target's files compiled in batches, each batch as one file (a unity build): most of a small
# file's compile time goes to the headers and templates its neighbours share, which a batch
# compiles once. Names in a file's anonymous namespace are seen by the other files of its batch;
# a file whose names clash with its neighbours' says so with SKIP_UNITY_BUILD_INCLUSION.
option(TOLM_UNITY_BUILD "Compile the files of each library and test program in batches" ON)
set(TOLM_UNITY_BATCH 8 CACHE STRING "Files per batch")
function(tolm_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TOLM_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${TOLM_UNITY_BATCH})
endfunction()

function(tolm_check_module_uses name layer uses)
  foreach(dep IN LISTS uses)
    if(NOT TARGET tolm_${dep})
      message(FATAL_ERROR "module ${name} uses ${dep}, which is not defined before it")
    endif()
    get_target_property(dep_layer tolm_${dep} TOLM_LAYER)
    if(dep_layer GREATER layer OR (dep_layer EQUAL layer AND NOT layer EQUAL 4
       AND NOT (name STREQUAL "platform" AND dep STREQUAL "base")
       AND NOT (name STREQUAL "network" AND dep STREQUAL "storage")
       AND NOT (name STREQUAL "library" AND dep STREQUAL "game_folders")))
      message(FATAL_ERROR "module ${name} (layer ${layer}) may not use ${dep} (layer ${dep_layer})")
    endif()
  endforeach()
endfunction()

function(tolm_module)
  cmake_parse_arguments(M "" "NAME;LAYER" "SOURCES;USES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT M_NAME OR "${M_LAYER}" STREQUAL "")
    message(FATAL_ERROR "tolm_module needs NAME and LAYER")
  endif()
  tolm_check_module_uses(${M_NAME} ${M_LAYER} "${M_USES}")
  add_library(tolm_${M_NAME} STATIC ${M_SOURCES})
  tolm_unity_build(tolm_${M_NAME})
  tolm_precompiled_headers(tolm_${M_NAME} library)
  set_target_properties(tolm_${M_NAME} PROPERTIES TOLM_LAYER ${M_LAYER} TOLM_MODULE ${M_NAME})
  target_include_directories(tolm_${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(tolm_${M_NAME} PRIVATE ${TOLM_WARNINGS})
  list(TRANSFORM M_USES PREPEND tolm_ OUTPUT_VARIABLE used_targets)
  target_link_libraries(tolm_${M_NAME} PUBLIC ${used_targets} ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY TOLM_MODULES ${M_NAME})
  set_property(GLOBAL PROPERTY TOLM_USES_${M_NAME} "${M_USES}")
endfunction()

# A further library built from files of a module's folder, apart from tolm_<module>, so that a
# program can link that part without the rest. Its uses count as the module's own, in its layer.
# EXECUTABLES_ONLY marks a library that no other library may link (a module library of `lib`
# excepted, being the executables' own); OBJECTS builds it as object files, which an executable
# takes whole, so that it may define what the libraries before it on the link line only declare.
#
#   tolm_module_library(MODULE lib TARGET tolm_setup_core SOURCES setup_core.cc USES commands)
function(tolm_module_library)
  cmake_parse_arguments(M "EXECUTABLES_ONLY;OBJECTS" "MODULE;TARGET" "SOURCES;USES;LIBS;PRIVATE_LIBS" ${ARGN})
  get_target_property(layer tolm_${M_MODULE} TOLM_LAYER)
  tolm_check_module_uses(${M_MODULE} ${layer} "${M_USES}")
  if(M_OBJECTS)
    add_library(${M_TARGET} OBJECT ${M_SOURCES})
  else()
    add_library(${M_TARGET} STATIC ${M_SOURCES})
  endif()
  tolm_unity_build(${M_TARGET})
  tolm_precompiled_headers(${M_TARGET} library)
  set_target_properties(${M_TARGET} PROPERTIES TOLM_MODULE ${M_MODULE})
  if(M_EXECUTABLES_ONLY)
    set_target_properties(${M_TARGET} PROPERTIES TOLM_EXECUTABLES_ONLY TRUE)
  endif()
  target_include_directories(${M_TARGET} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${M_TARGET} PRIVATE ${TOLM_WARNINGS})
  list(TRANSFORM M_USES PREPEND tolm_ OUTPUT_VARIABLE used_targets)
  target_link_libraries(${M_TARGET} PUBLIC ${used_targets} ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY TOLM_USES_${M_MODULE} ${M_USES})
endfunction()

# Fails the configuration for a library target defined under `dir` that no module function made,
# and for one that links a library meant for the executables only.
function(tolm_check_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    get_target_property(module ${target} TOLM_MODULE)
    if(NOT module)
      message(FATAL_ERROR "library ${target} in ${dir} is not made by tolm_module or tolm_module_library")
    endif()
    get_target_property(linked ${target} LINK_LIBRARIES)
    foreach(item IN LISTS linked)
      if(TARGET ${item} AND NOT module STREQUAL "lib")
        get_target_property(only ${item} TOLM_EXECUTABLES_ONLY)
        if(only)
          message(FATAL_ERROR "library ${target} links ${item}, which only the executables may link")
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tolm_check_libraries(${subdir})
  endforeach()
endfunction()

define_property(TARGET PROPERTY TOLM_LAYER BRIEF_DOCS "module layer" FULL_DOCS "module layer")
define_property(TARGET PROPERTY TOLM_MODULE BRIEF_DOCS "module of a library" FULL_DOCS "module of a library")
define_property(TARGET PROPERTY TOLM_EXECUTABLES_ONLY BRIEF_DOCS "linked only by executables"
  FULL_DOCS "a library that only executables (and the lib module's libraries) may link")

# Writes what each module uses, for the layering check among the tests.
function(tolm_write_module_uses file)
  get_property(modules GLOBAL PROPERTY TOLM_MODULES)
  set(text "set(TOLM_MODULES \"${modules}\")\n")
  foreach(m IN LISTS modules)
    get_property(uses GLOBAL PROPERTY TOLM_USES_${m})
    string(APPEND text "set(TOLM_USES_${m} \"${uses}\")\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

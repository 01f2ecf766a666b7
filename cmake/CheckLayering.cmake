cmake_minimum_required(VERSION 3.25)
# Fails when a source under src/ breaks the module rules, with one line per broken include:
#   - a header of a module that the including module does not (transitively) use;
#   - a header of platform/linux/ outside platform/linux/ itself and lib, the executables' module;
#   - an operating-system, desktop or libsecret header outside platform/linux/;
#   - a libcurl header outside network.
# Includes are read in both forms, "..." and <...>, so that a system header or a module header in
# angle brackets is seen too. Tests may include what they need and are not read.
# Run with -DSRC=<src folder> -DUSES_FILE=<file written at configure time>.
include(${USES_FILE})

# POSIX and Linux headers; the C library's standard headers (<locale.h>, <string.h>) are not
# among them.
set(kOsHeaders
    "^(sys|linux|asm|netinet|arpa|net)/|^(unistd|fcntl|dirent|poll|spawn|signal|pthread|sched|semaphore|dlfcn|pwd|grp|termios|netdb|syslog|mntent|ftw|glob|libgen|utime|wordexp|pty|utmp|paths|sysexits)\\.h$")
set(kDesktopHeaders
    "^(gtk|gdk|gdk-pixbuf|gdkx|webkit2|webkit|JavaScriptCore|jsc|glib|gio|gobject|gmodule|libnotify|libayatana-appindicator|libappindicator|xcb|X11|dbus)/|^(glib|glib-object|glib-unix|gmodule)\\.h$")
set(kSecretHeaders "^libsecret/")
set(kCurlHeaders "^curl/")

function(closure module out)
  set(result ${module})
  set(queue ${module})
  while(queue)
    list(POP_FRONT queue current)
    foreach(dep IN LISTS TOLM_USES_${current})
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Why `header`, included from a file of `module` (`in_linux`: under platform/linux/), breaks a
# rule; empty when it does not.
function(include_fault module in_linux header allowed out)
  set(fault "")
  string(REGEX MATCH "^[^/]+" first "${header}")
  if(header MATCHES "/" AND first IN_LIST TOLM_MODULES)
    if(header MATCHES "^platform/linux/" AND NOT in_linux AND NOT module STREQUAL "lib")
      set(fault "platform/linux is for the executables only")
    elseif(NOT first IN_LIST allowed)
      set(fault "${module} does not use ${first}")
    endif()
  elseif(header MATCHES "${kOsHeaders}" AND NOT in_linux)
    set(fault "operating-system headers belong in platform/linux")
  elseif(header MATCHES "${kDesktopHeaders}" AND NOT in_linux)
    set(fault "desktop headers belong in platform/linux")
  elseif(header MATCHES "${kSecretHeaders}" AND NOT in_linux)
    set(fault "libsecret belongs in platform/linux")
  elseif(header MATCHES "${kCurlHeaders}" AND NOT module STREQUAL "network")
    set(fault "libcurl belongs in network")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

set(bad "")
foreach(module IN LISTS TOLM_MODULES)
  closure(${module} allowed)
  file(GLOB_RECURSE files ${SRC}/${module}/*.h ${SRC}/${module}/*.cc)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${SRC} ${file})
    set(in_linux FALSE)
    if(relative MATCHES "^platform/linux/")
      set(in_linux TRUE)
    endif()
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      include_fault(${module} ${in_linux} "${header}" "${allowed}" fault)
      if(fault)
        string(STRIP "${line}" shown)
        list(APPEND bad "${relative}: ${shown} (${fault})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  foreach(line IN LISTS bad)
    message("${line}")
  endforeach()
  list(LENGTH bad count)
  message(FATAL_ERROR "${count} includes break the module rules")
endif()
message(STATUS "module layering holds")

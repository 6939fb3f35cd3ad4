# cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake: removes every file the last install from
# that build folder wrote (the "uninstall" target runs it), then the folders below Tarvel's own data folder
# (share/tarvel) that are left empty, and, unless DESTDIR is set, brings the desktop's caches up to date.
# Folders shared with other programs (bin, share/applications, the icon theme) are kept even when empty.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/DesktopCaches.cmake)

if(NOT MANIFEST)
  message(FATAL_ERROR "Usage: cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing. It is written by \"cmake --install\"; "
                      "without it the installed files are not known.")
endif()

# The manifest names the files without the staging folder of an install with DESTDIR; the same DESTDIR finds
# them again.
file(STRINGS "${MANIFEST}" files)
list(TRANSFORM files PREPEND "$ENV{DESTDIR}")
set(failed "")
set(datadir "")
set(tarveldir "")
foreach(f IN LISTS files)
  # The share folder, known by the desktop entry; Tarvel's data folder, known by the licence in it.
  if(f MATCHES "^(.*)/applications/tarvel\\.desktop$")
    set(datadir "${CMAKE_MATCH_1}")
  elseif(f MATCHES "^(.*/tarvel)/LICENSE$")
    set(tarveldir "${CMAKE_MATCH_1}")
  endif()
  if(IS_SYMLINK "${f}" OR EXISTS "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
    if(IS_SYMLINK "${f}" OR EXISTS "${f}")
      list(APPEND failed "${f}")
    endif()
  else()
    message(STATUS "Already gone: ${f}")
  endif()
endforeach()

# Empty folders below share/tarvel, deepest first, then share/tarvel itself.
if(tarveldir AND IS_DIRECTORY "${tarveldir}")
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${tarveldir}/*")
  list(SORT dirs ORDER DESCENDING)
  list(APPEND dirs "${tarveldir}")
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY "${d}" AND NOT IS_SYMLINK "${d}")
      file(GLOB entries "${d}/*" "${d}/.*")
      if(NOT entries)
        file(REMOVE_RECURSE "${d}")
      endif()
    endif()
  endforeach()
endif()

if(datadir AND "$ENV{DESTDIR}" STREQUAL "")
  tarvel_refresh_desktop_caches("${datadir}")
endif()

if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "Could not remove:\n  ${failed}")
endif()

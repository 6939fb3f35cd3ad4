# tarvel_refresh_desktop_caches(<datadir>): brings a desktop's caches up to date after files were installed into
# or removed from <datadir>, the share folder of an installation: the MIME database (mime), the index of desktop
# entries (applications) and the hicolor icon cache (icons/hicolor). A tool that is not installed is left out
# and a tool that fails is only reported: neither stops an install or an uninstall, since a missing cache makes
# a desktop slower to find the files, not blind to them.

# _tarvel_run_cache_tool(<tool> <folder> [options...]): runs "<tool> [options...] <folder>" when both exist.
function(_tarvel_run_cache_tool tool folder)
  if(NOT IS_DIRECTORY "${folder}")
    return()
  endif()
  find_program(_program ${tool} NO_CACHE)
  if(NOT _program)
    message(STATUS "Not refreshing ${folder}: ${tool} is not installed")
    return()
  endif()
  message(STATUS "Refreshing ${folder}")
  execute_process(COMMAND ${_program} ${ARGN} ${folder} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(STATUS "${tool} failed (${_result}); carrying on without its cache")
  endif()
endfunction()

function(tarvel_refresh_desktop_caches datadir)
  _tarvel_run_cache_tool(update-mime-database "${datadir}/mime")
  _tarvel_run_cache_tool(update-desktop-database "${datadir}/applications" -q)
  _tarvel_run_cache_tool(gtk-update-icon-cache "${datadir}/icons/hicolor" -q -t -f)
endfunction()

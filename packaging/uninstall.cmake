# Removes every file that the last install listed in MANIFEST (paths without DESTDIR; the
# environment's DESTDIR goes in front of each), then the program's own folders that are left
# empty (share/vodirudez/fonts, share/vodirudez, share/doc/vodirudez/fonts, share/doc/vodirudez).
# Shared folders stay.
# Usage: DESTDIR=... cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run make install first)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(listed ${files})
  set(f "$ENV{DESTDIR}${listed}")
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  endif()
  if(f MATCHES "^(.*/share)/vodirudez/fonts/[^/]+$")
    set(share "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(share)
  foreach(d "${share}/vodirudez/fonts" "${share}/vodirudez" "${share}/doc/vodirudez/fonts" "${share}/doc/vodirudez")
    file(GLOB left "${d}/*")
    if(IS_DIRECTORY "${d}" AND NOT left)
      file(REMOVE_RECURSE "${d}")
    endif()
  endforeach()
endif()

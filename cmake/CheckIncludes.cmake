# The include rules the compiler cannot hold, checked on every build (cmake -DROOT=... -DSTAMP=... -P this file).
# The walls between the packages and their users are the include roots (a package's inner headers are no file
# outside it, see ulvena_package); what no include root can express is checked here:
# - only platform/ (and its own tests) includes SDL, Cairo or FreeType, which are installed system-wide;
# - no include climbs with "..": it would reach past every include root from the including file's own folder;
# - the fuzzers, compiled with the whole repository on the include path, keep to the same walls: a harness
#   outside a package includes only the package's public header.
set(packages corvale pendrik hullark tessik quillat)
set(patterns "")
foreach(top src platform tools tests ${packages})
  foreach(ext h hpp cpp cc)
    list(APPEND patterns ${ROOT}/${top}/*.${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${patterns})

set(errors "")
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
  string(REGEX MATCH "^[^/]+" top ${file})
  foreach(line ${includes})
    if(NOT top STREQUAL "platform" AND NOT file MATCHES "^tests/platform/"
       AND line MATCHES "[<\"](SDL|SDL2/|cairo|ft2build\\.h|freetype)")
      list(APPEND errors "${file}: ${line} (only platform/ talks to SDL, Cairo and FreeType)")
    endif()
    if(line MATCHES "[<\"](\\.\\./|[^\">]*/\\.\\./)")
      list(APPEND errors "${file}: ${line} (include from the repository root, never with ..)")
    endif()
    if(file MATCHES "(^|/)fuzz/")
      foreach(pkg ${packages})
        if(NOT top STREQUAL pkg AND line MATCHES "[<\"]${pkg}/(src|tests)/")
          list(APPEND errors "${file}: ${line} (include \"${pkg}/${pkg}.h\", the package's public header)")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n" text)
  message(FATAL_ERROR "Include rules broken:\n${text}")
endif()
file(TOUCH ${STAMP})

# dravo_png_resources(<target> <name> <id>=<file.png> ...)
# Embeds PNG files in a target by resource id: a generated <name>.cpp holds
# each file as a byte array and registers the table with PngResources.h when
# the library (or program) loads. Files made at build time may be named; the
# source is regenerated when any of them changes.
set(DRAVO_EMBED_PNG_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedPng.cmake CACHE INTERNAL "")
function(dravo_png_resources target name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  set(files)
  foreach(pair ${ARGN})
    string(REGEX REPLACE "^[0-9]+=" "" file ${pair})
    list(APPEND files ${file})
  endforeach()
  string(REPLACE ";" "|" pairs "${ARGN}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAME=${name} "-DPAIRS=${pairs}" -P ${DRAVO_EMBED_PNG_SCRIPT}
    DEPENDS ${files} ${DRAVO_EMBED_PNG_SCRIPT}
    COMMENT "Embedding PNG resources ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # Each generated table has the same names: it compiles on its own.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

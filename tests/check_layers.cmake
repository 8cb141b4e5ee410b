# cmake -DSRC=<src folder> -DLINKS=<file setting LINKS_<layer>> -DLAYERS=<list> [-DPREFIX=<prefix>]
#       -P check_layers.cmake
#
# Fails when a file of one layer includes a header of another layer that its library
# does not link directly. The linker only catches includes whose symbols are used;
# header-only ones (shared state, small types) would otherwise go unnoticed, and the
# build files would stop telling the whole truth about who depends on whom.
# Each layer is a folder of SRC whose library is named PREFIX and the folder's name
# (no PREFIX: the folder's name alone).
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
include(${LINKS})
set(failures "")
foreach(layer IN LISTS LAYERS)
  file(GLOB sources ${SRC}/${layer}/*.h ${SRC}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" folder "${line}")
      if(folder STREQUAL layer OR NOT folder IN_LIST LAYERS)
        continue()
      endif()
      if(NOT "${PREFIX}${folder}" IN_LIST LINKS_${layer})
        file(RELATIVE_PATH shown ${SRC} ${source})
        string(APPEND failures "  ${shown}: includes ${folder}/ but ${PREFIX}${layer} does not link ${PREFIX}${folder}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes not backed by a link:\n${failures}")
endif()

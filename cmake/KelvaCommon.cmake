# One set of strict build settings that every target of the tree links.
option(KELVA_WERROR "Treat warnings as errors (the CI build; scripts/test.sh turns it on)" OFF)

add_library(kelva_common INTERFACE)
target_compile_options(kelva_common INTERFACE -Wall -Wextra -Wno-unused-parameter
  -Wshadow -Woverloaded-virtual -Wnon-virtual-dtor)
if(KELVA_WERROR)
  target_compile_options(kelva_common INTERFACE -Werror)
endif()
target_compile_definitions(kelva_common INTERFACE
  QT_NO_KEYWORDS
  QT_STRICT_ITERATORS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  KELVA_VERSION="${PROJECT_VERSION}")
if(KELVA_SANITIZE)
  target_compile_options(kelva_common INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(kelva_common INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# Every source file below DIR (recursively), minus the ones matching EXCLUDE regex.
function(kelva_sources out dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A static library that may have no sources of its own yet (then it only carries its links).
function(kelva_library name)
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${ARGN})
  else()
    add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
endfunction()

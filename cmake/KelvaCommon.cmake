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

# lld links the many sanitizer test programs several times faster than ld.bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KELVA_HAVE_LLD)
if(KELVA_HAVE_LLD)
  target_link_options(kelva_common INTERFACE -fuse-ld=lld)
endif()

# Precompiled headers for the Qt and GoogleTest headers, parsed once per library
# and once for all the tests. They pay with clang, which the CI build uses: the
# sanitizer build of a test file took 5.3 s of CPU with them instead of 11.8 s
# (a small one 1.8 s instead of 5.9 s; g++ without them: 21 s and 9.8 s), and
# the header is made once in about 18 s. With g++ they do not (200-400 MB each,
# about as costly to load as the headers are to parse), so they are off by
# default. Files that compile only with them in effect break the build without:
# each file still includes what it uses.
option(KELVA_PCH "Precompile the Qt and GoogleTest headers" OFF)
function(kelva_precompile target)
  if(KELVA_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Every source file below DIR (recursively), minus the ones matching EXCLUDE regex.
function(kelva_sources out dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The project's libraries are static, unless KELVA_SHARED_LIBS makes them
# shared: the CI build does, so that each of its hundred-odd sanitizer test
# programs links them instead of carrying a copy (25-70 MB a program, some 8 GB
# in all, and the time to write it). They export everything, so no export
# macro is defined for them.
option(KELVA_SHARED_LIBS "Build the project's libraries as shared libraries" OFF)
if(KELVA_SHARED_LIBS)
  set(KELVA_LIBRARY_TYPE SHARED)
else()
  set(KELVA_LIBRARY_TYPE STATIC)
endif()

# A library of the project that may have no sources of its own yet (then it only carries its links).
function(kelva_library name)
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} ${KELVA_LIBRARY_TYPE} ${ARGN})
  else()
    add_library(${name} ${KELVA_LIBRARY_TYPE} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
endfunction()

# kelva_test_doubles: the VHFake* stand-ins for the desktop's services (clipboard,
# idle time, screen lock, notices, web addresses, the active window and session),
# without GoogleTest, so that the benchmarks can link them as well as the tests.
# Included by tests/ and, when the tests are not built, by bench/.
if(NOT TARGET kelva_test_doubles)
  file(GLOB kelva_test_double_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/VHFake*.cpp
       ${CMAKE_CURRENT_LIST_DIR}/VHFake*.h)
  add_library(kelva_test_doubles STATIC ${kelva_test_double_sources})
  target_include_directories(kelva_test_doubles PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kelva_test_doubles PUBLIC KelvaCore)
endif()

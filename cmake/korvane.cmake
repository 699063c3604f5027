# Shared helpers for the project's targets.

# Views are structs filled by designated initialisers that name only the fields they set;
# GCC 12 would flag every omitted field.
set(KORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KORVANE_WERROR)
  list(APPEND KORVANE_WARNINGS -Werror)
endif()

# korvane_folder_library(<target> [DEPS ...])
# A static library from every .cpp in the calling folder (not recursive).
function(korvane_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    # A folder with no code yet: an interface library keeps its dependants linking.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${_sources} ${_headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# korvane_tests(<label> <folder> LIBS ... [SERIAL name...])
# One test program per tests/<folder>/*_test.cpp, each linked with the given libraries. The
# programs named under SERIAL run alone: they drive the real program in real time, and a
# machine busy with other tests changes what they measure.
function(korvane_tests label)
  cmake_parse_arguments(ARG "" "" "LIBS;SERIAL" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    set(_target ${label}_${_name})
    add_executable(${_target} ${_src})
    # A test's own code only drives the libraries, which keep their optimisation; at -O1 it
    # compiles in half the time.
    target_compile_options(${_target} PRIVATE ${KORVANE_WARNINGS} -O1)
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} test_support GTest::gtest GTest::gmock)
    # Every test starts once the sample media exist (see tests/CMakeLists.txt).
    set(_properties LABELS ${label} FIXTURES_REQUIRED sample_media)
    if(_name IN_LIST ARG_SERIAL)
      list(APPEND _properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${_properties}
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()

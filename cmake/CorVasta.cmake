# Shared build rules: warnings, sanitizer variants and the test helper.

set(CORVASTA_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
set(CORVASTA_SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# corvasta_add_library(name [SANITIZE] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# SANITIZE also builds name_san from the same sources with address and
# undefined-behaviour sanitizers, for the tests of code that reads outside data.
function(corvasta_add_library name)
  cmake_parse_arguments(ARG "SANITIZE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(variants ${name})
  if(ARG_SANITIZE AND CORVASTA_BUILD_TESTS)
    list(APPEND variants ${name}_san)
  endif()
  foreach(target IN LISTS variants)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${CORVASTA_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(target MATCHES "_san$")
      target_compile_options(${target} PUBLIC ${CORVASTA_SANITIZERS})
      target_link_options(${target} PUBLIC ${CORVASTA_SANITIZERS})
    endif()
  endforeach()
endfunction()

# corvasta_add_test(name SOURCES ... [DEPS ...])
# One GoogleTest executable; every test runs headless (offscreen Qt) with its
# own HOME and XDG folders so nothing touches the developer's settings.
function(corvasta_add_test name)
  if(NOT CORVASTA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVASTA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock version_marker)
  if(NOT "platform_qttest" IN_LIST ARG_DEPS)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(MAKE_DIRECTORY ${home} ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Tests run (and are listed) through env, so each executable gets its own
  # HOME and XDG folders and never touches the developer's settings.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${home}/run;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp;CORVASTA_SOURCE_DIR=${CMAKE_SOURCE_DIR};CORVASTA_BINARY_DIR=${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()

# corvasta_add_executable(name SOURCES ... [DEPS ...]): every executable carries the version marker.
function(corvasta_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVASTA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} version_marker)
endfunction()

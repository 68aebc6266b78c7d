# Helpers shared by every folder's CMakeLists.txt.
include(GNUInstallDirs)

set(HALVERD_WARNINGS -Wall -Wextra -Wshadow -Wpedantic -Wno-unused-parameter)

# A build under AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the
# first fault: cmake -DHALVERD_SANITIZE=ON (see scripts/sanitize).
option(HALVERD_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(HALVERD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz targets under tests/fuzz as libFuzzer programs, the libraries they reach
# instrumented: clang only, cmake -DHALVERD_FUZZ=ON (see scripts/fuzz).
option(HALVERD_FUZZ "Build the fuzz targets for libFuzzer (clang)" OFF)
if(HALVERD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# halverd_library(NAME [EXCLUDE file...] [DEPS lib...]): one static library from the
# *.cpp files of the calling folder (not its subfolders, which declare their own
# libraries), but for those EXCLUDE names.
function(halverd_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE excluded)
  if(excluded)
    list(REMOVE_ITEM sources ${excluded})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${HALVERD_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# halverd_tests(NAME [DEPS lib...]): one GoogleTest binary from the *.cpp files of
# the calling folder; each test case becomes its own CTest test.
function(halverd_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${HALVERD_WARNINGS})
  target_link_libraries(${name} PRIVATE halverd_testsupport ${ARG_DEPS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Every program, tool and daemon lands in one folder of the build, beside the language
# files, and in the same folder under the install prefix: a program finds its language
# file and its daemon beside itself in both places.
set(HALVERD_BIN_DIR ${PROJECT_BINARY_DIR}/bin)

# halverd_program(NAME [DEPS lib...]): an executable from the calling folder's *.cpp.
function(halverd_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${HALVERD_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HALVERD_BIN_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# halverd_tool_texts(NAME): the English language file of a command-line tool whose
# library code reads numbered texts, beside the tool where the language search looks
# first.
function(halverd_tool_texts name)
  set(texts ${HALVERD_BIN_DIR}/${name}.SOE)
  add_custom_command(OUTPUT ${texts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HALVERD_BIN_DIR}
    COMMAND langc --codepage 1252 ${PROJECT_SOURCE_DIR}/lang/english.txt ${texts}
    DEPENDS langc ${PROJECT_SOURCE_DIR}/lang/english.txt
    COMMENT "Language file of ${name}")
  add_custom_target(${name}_texts DEPENDS ${texts})
  add_dependencies(${name} ${name}_texts)
  install(FILES ${texts} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Helpers shared by every folder's CMakeLists.txt.
include(GNUInstallDirs)

set(HALVERD_WARNINGS -Wall -Wextra -Wshadow -Wpedantic -Wno-unused-parameter)

# A build under AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the
# first fault: cmake -DHALVERD_SANITIZE=ON (see scripts/sanitize).
# The suite's own code is optimised lightly (-O1, as the sanitizers' authors advise),
# and the tests' code not at all: under the sanitizers -O2 trebles the compile time of
# a test source and finds nothing more.
option(HALVERD_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(HALVERD_TEST_OPTIONS "")
if(HALVERD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
  set(HALVERD_TEST_OPTIONS -O0)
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

# Precompiled headers. The standard library, Qt Widgets and GoogleTest headers make up
# most of what a source costs the compiler, so each kind of target (model, forms,
# tests, tests of forms) takes one header made once per build: cmake/pch/*.h.
# On in the sanitizer build only: with a header precompiled, GCC 12 at -O2 reports false
# -Warray-bounds warnings from inside the standard headers.
option(HALVERD_PCH "Precompile the standard library, Qt and GoogleTest headers" ${HALVERD_SANITIZE})

# Whether target reaches one of the wanted targets through its link libraries.
function(_halverd_reaches target wanted out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND todo ${real})
      continue()
    endif()
    set(libs "")
    get_target_property(imported ${t} IMPORTED)
    if(NOT imported)
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND libs ${interface})
    endif()
    foreach(lib ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT lib MATCHES "^\\$<")
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_halverd_targets_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _halverd_targets_of(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The target that makes one kind's header; the targets of that kind reuse it.
function(_halverd_pch_anchor anchor kind place type)
  # A program's code is position independent in another way than a library's, and a
  # header made for one is refused by the other: programs and libraries have their own.
  if(type STREQUAL "EXECUTABLE")
    add_executable(${anchor} ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
  else()
    add_library(${anchor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
  endif()
  # -Wpedantic changes what the compiler predefines: the users have it, so the maker too.
  target_compile_options(${anchor} PRIVATE ${HALVERD_WARNINGS})
  target_precompile_headers(${anchor} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h>")
  if(kind MATCHES "^qt")
    target_link_libraries(${anchor} PRIVATE Qt6::Widgets)
    target_compile_definitions(${anchor} PRIVATE QT_NO_KEYWORDS)
  endif()
  if(kind MATCHES "_test$")
    target_link_libraries(${anchor} PRIVATE GTest::gtest GTest::gmock)
  endif()
  if(place STREQUAL "tests")
    target_compile_options(${anchor} PRIVATE ${HALVERD_TEST_OPTIONS})
  endif()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target is known.
# A target of one source gains nothing and is left alone. Tests are compiled apart from
# the libraries (see tests/CMakeLists.txt), so they have headers of their own.
function(halverd_precompile_headers)
  if(NOT HALVERD_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  find_package(GTest REQUIRED)
  _halverd_targets_of(${PROJECT_SOURCE_DIR} targets)
  set(made "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR target MATCHES "^halverd_pch_")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 2)
      continue()
    endif()
    _halverd_reaches(${target} "Qt6::Widgets" forms)
    _halverd_reaches(${target} "GTest::gtest;GTest::GTest;GTest::gmock" tested)
    get_target_property(dir ${target} SOURCE_DIR)
    set(kind std)
    if(forms)
      set(kind qt)
    endif()
    if(tested)
      set(kind ${kind}_test)
    endif()
    set(place model)
    if(dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      set(place tests)
    endif()
    set(linked lib)
    if(type STREQUAL "EXECUTABLE")
      set(linked exe)
    endif()
    set(anchor halverd_pch_${kind}_${place}_${linked})
    if(NOT TARGET ${anchor})
      _halverd_pch_anchor(${anchor} ${kind} ${place} ${type})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${anchor})
  endforeach()
endfunction()

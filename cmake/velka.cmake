# Shared build rules for every module and test folder.

add_library(velka_options INTERFACE)
# Every warning is an error in both trees, so a new one cannot pile up
# unseen. Only what links velka_options gets it: GoogleTest, built from its
# own sources for mingw, keeps its own flags.
target_compile_options(velka_options INTERFACE -Wall -Wextra -Werror)
# GCC's optimiser reports overlaps, sizes and bounds in the standard
# library's inlined std::string copies that cannot happen (known false
# positives of GCC 12, at -O2 and -O3 alike). Only optimised builds see them,
# so the unoptimised native tree keeps the checks; every test target of an
# optimised tree adds the rest of the set (see the top CMakeLists.txt).
set(VELKA_GCC_OPTIMISED "$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>")
target_compile_options(velka_options INTERFACE $<${VELKA_GCC_OPTIMISED}:-Wno-restrict>)
if(WIN32)
  target_compile_definitions(velka_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                     _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  target_link_options(velka_options INTERFACE -static)
else()
  option(VELKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
  if(VELKA_SANITIZE)
    target_compile_options(velka_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
    target_link_options(velka_options INTERFACE -fsanitize=address,undefined)
    # Optimised with the sanitizers' checks woven in, GCC takes fields that
    # every path sets for ones read unset (a json::Value built by its own
    # constructor, std::regex's inner states). The unsanitized optimised
    # trees, the Windows one and the Release tree the benchmarks are built
    # in, keep the warning for the same code.
    target_compile_options(velka_options INTERFACE $<${VELKA_GCC_OPTIMISED}:-Wno-maybe-uninitialized>)
  endif()
endif()

function(velka_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sources of the current folder: every *.cpp, but *_win.cpp only in the
# Windows build (those are the only files allowed to include Windows headers)
# and *_posix.cpp only in the native one.
function(velka_folder_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# velka_module(NAME [DEPS targets...] [WIN_LIBS libs...])
# A static library velka_NAME from the folder's sources.
function(velka_module name)
  cmake_parse_arguments(M "" "" "DEPS;WIN_LIBS" ${ARGN})
  velka_folder_sources(srcs)
  set(target velka_${name})
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC velka_options ${M_DEPS})
  if(WIN32 AND M_WIN_LIBS)
    target_link_libraries(${target} PUBLIC ${M_WIN_LIBS})
  endif()
endfunction()

# velka_tests(NAME [DEPS targets...] [TIMEOUT seconds] [SCREEN_SUITES suites...])
# One test executable velka_NAME_tests from the folder's *.cpp files (the
# *_win_test.cpp ones only in the Windows build); CTest runs each case, and
# under Wine through the cross-compiling emulator. The cases of the
# SCREEN_SUITES read the test display where their own windows stand: CTest
# runs one of them at a time, in every folder, so that none spends its own
# time waiting for another's windows to go.
function(velka_tests name)
  cmake_parse_arguments(T "" "TIMEOUT" "DEPS;SCREEN_SUITES" ${ARGN})
  velka_folder_sources(srcs)
  if(NOT srcs)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set(target velka_${name}_tests)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE velka_options velka_testsupport ${T_DEPS} velka_testmain GTest::gmock)
  set_property(GLOBAL APPEND PROPERTY VELKA_TEST_TARGETS ${target})
  set(properties TIMEOUT ${T_TIMEOUT} LABELS ${name})
  if(T_SCREEN_SUITES)
    # A suite's plain and parameterised cases: Suite.Case, Prefix/Suite.Case/Value.
    set(screen "")
    foreach(suite IN LISTS T_SCREEN_SUITES)
      list(APPEND screen "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN screen ":" screen)
    # Started early: one after another, they would otherwise end the run.
    velka_discover_tests(${target} screen "${screen}" ${properties} RESOURCE_LOCK velka_screen COST 500)
    velka_discover_tests(${target} rest "-${screen}" ${properties})
  else()
    velka_discover_tests(${target} all "" ${properties})
  endif()
endfunction()

# velka_discover_tests(TARGET KEY FILTER PROPERTIES...)
# CTest's cases are the test program's own, as it lists them: read by the
# first ctest after a build (a Windows program can only be run under Wine,
# which the build does not start), through GoogleTest's own reader of the
# list, and kept until the program is built again. KEY names the reading
# among those of one program. A parameterised case is named by its value's
# own name alone (not by the bytes of the value, which change from one build
# to the next).
#
# Unlike gtest_discover_tests(... DISCOVERY_MODE PRE_TEST):
# - The list is read however long it takes: under Wine on a loaded machine,
#   starting a program to list its cases can take longer than any fixed
#   limit, and a limit that ran out failed the whole run with no case run.
# - The file CTest reads is written once, whole, when the build files are
#   generated. GoogleTest.cmake names the file it writes while the tree is
#   configured (an include of the file that file(GENERATE) writes later) as
#   that same file: a ctest reading the tree in between, or after a
#   configure that never reached the generate step, included it into
#   itself a thousand times over and ran nothing.
# A list that cannot be read fails the ctest once, with the program's own
# output.
function(velka_discover_tests target key filter)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}.${key}")
  set(tests_file "${base}.tests.cmake")
  set(reader_file "${base}.cases.cmake")
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(exe "$<TARGET_FILE:${target}>")
  string(CONCAT content
    "if(EXISTS [==[${exe}]==])\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${exe}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake]==])\n"
    "    gtest_discover_tests_impl(\n"
    "      TEST_EXECUTABLE [==[${exe}]==]\n"
    "      TEST_EXECUTOR [==[${emulator}]==]\n"
    "      TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      TEST_PROPERTIES [==[${ARGN}]==]\n"
    "      TEST_FILTER [==[${filter}]==]\n"
    "      NO_PRETTY_VALUES TRUE\n"
    "      TEST_LIST [==[${target}_TESTS]==]\n"
    "      CTEST_FILE [==[${tests_file}]==]\n"
    # No limit: a timeout of 0 is none (execute_process hands it to kwsys,
    # where a timeout that is not positive disables it).
    "      TEST_DISCOVERY_TIMEOUT 0)\n"
    "  endif()\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${reader_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${reader_file}")
endfunction()

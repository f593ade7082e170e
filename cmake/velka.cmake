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
  # A parameterised case is named by its value's own name alone (not by the
  # bytes of the value, which change from one build to the next).
  set(discover DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  set(properties TIMEOUT ${T_TIMEOUT} LABELS ${name})
  if(T_SCREEN_SUITES)
    # A suite's plain and parameterised cases: Suite.Case, Prefix/Suite.Case/Value.
    set(screen "")
    foreach(suite IN LISTS T_SCREEN_SUITES)
      list(APPEND screen "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN screen ":" screen)
    # Started early: one after another, they would otherwise end the run.
    gtest_discover_tests(${target} ${discover} TEST_FILTER "${screen}"
      PROPERTIES ${properties} RESOURCE_LOCK velka_screen COST 500)
    gtest_discover_tests(${target} ${discover} TEST_FILTER "-${screen}" PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} ${discover} PROPERTIES ${properties})
  endif()
endfunction()

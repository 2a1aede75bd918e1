# Shared build settings: warnings, ccache and the helpers every package uses.

# A launcher given on the command line (scripts/build-cost times each compile
# with one) wins over the cache.
# The cache takes a precompiled header for an input only when told that its
# defines and its fresh modification time do not change what a file compiles
# to; without that it caches no file of a target with one.
find_program(QUILLET_CCACHE ccache)
find_program(QUILLET_ENV env)
if(QUILLET_CCACHE AND QUILLET_ENV AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLET_ENV}
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QUILLET_CCACHE})
endif()
# clang refuses a cached header that records the times of the headers it
# holds when they were touched since, as in every other checkout.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# Each function and object in a section of its own, so that a program can
# leave out at link time (--gc-sections) what it never reaches, and with it
# the shared libraries only that code needed: archive_edit links the
# document model without loading the toolkit's image and network parts.
if(NOT MSVC)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# A target's moc step would wait for every library the target links to be
# built (CMake forwards the target's dependencies to it), and its objects wait
# for the moc step: each tier of the application waited for the whole tier
# below, and on two cores the last batch of a tier compiled alone for up to
# two minutes. moc reads only the target's own headers and passes over an
# include it cannot find; the objects still wait for the headers generated
# below them.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# Qt's lower-case keywords (emit, slots, signals) are macros that clash with
# ordinary names; we spell them Q_EMIT, Q_SLOTS and Q_SIGNALS instead.
add_compile_definitions(QT_NO_KEYWORDS)

add_library(quillet_warnings INTERFACE)
target_compile_options(quillet_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# CI turns warnings into errors, so a new warning cannot land unnoticed.
option(QUILLET_WERROR "Treat compiler warnings as errors" OFF)
if(QUILLET_WERROR)
  target_compile_options(quillet_warnings INTERFACE -Werror)
endif()

# How the build is kept fast (scripts/build-cost prints what it costs):
# every target of more than a few files precompiles the standard, Qt and
# record headers it can use, and its sources compile in batches.
# Both can be turned off, which the fuzz build does, so that every file keeps
# compiling on its own.
option(QUILLET_PCH "Precompile the common headers of each package and test program" ON)
option(QUILLET_UNITY "Compile sources in batches" ON)
# clang's -fpch-codegen (the header's inline functions generated once, in an
# object compiled from the empty source of its set with -Xclang
# -building-pch-with-obj, linked into each user) was measured in the
# sanitizer tree and does not pay: a batch at -O1 still makes its own
# available_externally copy of every inline function it uses, for inlining,
# so only the final machine code is saved (paired batches: no change); a
# test batch at -O0 lost 2 to 4 % of its code and no clear time, while
# each set's object, holding every inline function of its headers, cost 8 to
# 22 CPU s. It also fails to link a test program: GoogleTest's char8_t
# printers call functions that Debian's libgtest, built without char8_t,
# does not define.
# Half of a batch of hand-written sources is the project's headers past the
# precompiled ones, and loading the precompiled header costs a batch about a
# second: two neighbouring batches of 8 compiled as one took 10 and 17 % less
# CPU time than apart, two of 16 of the widget tier 21 % less, and two of 16
# of a test program 30 % less (a test batch is mostly what its cases
# instantiate of the standard library, GoogleTest and our templates, at -O0,
# in every batch that uses them). A batch of records is mostly their own
# code (1.5 % less merged). The defaults are for CI's empty cache on two
# cores; a smaller batch rebuilds less after an edit (a tree keeps the value
# it was configured with).
set(QUILLET_UNITY_BATCH 8 CACHE STRING "Generated record sources per batch")
set(QUILLET_UNITY_SOURCE_BATCH 32 CACHE STRING "Hand-written sources per batch")
# Test programs gain more from larger batches, as a test batch at -O0 is
# mostly code every batch generates again: in batches of 64 rather than 32
# (both trees built from scratch side by side), application_tests took 16 %
# less CPU time with gcc and 29 % less under the sanitizers, the whole trees
# 3 and 5 % less; a gcc batch then peaks at 2.7 rather than 2.2 GiB. The
# libraries' batches of 64 gained a few percent or lost as much.
set(QUILLET_UNITY_TEST_BATCH 64 CACHE STRING "Hand-written sources per batch of a program that links GoogleTest")
# Those batches become ready together at the end of a build and each peaks
# near 3 GiB: no more of them compile at once than the memory holds (ninja).
cmake_host_system_information(RESULT quillet_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR quillet_test_batch_jobs "${quillet_memory_mib} / 3072")
if(quillet_test_batch_jobs LESS 1)
  set(quillet_test_batch_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS quillet_test_batches=${quillet_test_batch_jobs})
if(QUILLET_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc takes the files of a batch for headers and would warn of every type
  # of an anonymous namespace kept in a coroutine frame or a class; a build
  # without batches still warns where that matters.
  target_compile_options(quillet_warnings INTERFACE -Wno-subobject-linkage)
endif()
# gcc collects its heap when it first passes 128 MiB and again each time it
# has doubled, and a batch of ours grows to 1.5 GiB: collecting first at
# 512 MiB took a heavy test batch 18 % less CPU time (a bloc batch at -O1
# 7 %) for 5 % more peak memory; 0 keeps gcc's own rule.
set(QUILLET_GCC_HEAP_MIB 512 CACHE STRING "Heap size in MiB at which gcc first collects its garbage (0: gcc's default)")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND QUILLET_GCC_HEAP_MIB GREATER 0)
  math(EXPR quillet_gcc_heap_kib "${QUILLET_GCC_HEAP_MIB} * 1024")
  add_compile_options(--param=ggc-min-heapsize=${quillet_gcc_heap_kib})
endif()
# lld links a test program in a third of the CPU time of the default
# linker, and every test program and benchmark links the whole application.
# Without it, relative relocations packed (DT_RELR, binutils 2.38 and glibc
# 2.36) let a test program start sooner; lld 14 cannot pack them in a form
# glibc accepts, and its programs start as fast without.
include(CheckLinkerFlag)
option(QUILLET_LLD "Link with lld where the compiler can" ON)
if(QUILLET_LLD)
  check_linker_flag(CXX "-fuse-ld=lld" QUILLET_LINKER_LLD)
endif()
if(QUILLET_LLD AND QUILLET_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
else()
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QUILLET_LINKER_PACKS_RELOCATIONS)
  if(QUILLET_LINKER_PACKS_RELOCATIONS)
    add_link_options("-Wl,-z,pack-relative-relocs")
  endif()
endif()

# Static libraries are thin archives, which name their objects instead of
# holding copies: a build tree was twice its objects (the sanitizer tree's
# libraries alone 0.8 GB), and CI builds two trees on one disk. Nothing
# installs them; they are read only by the links of this tree.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# The sanitizers of every target of the tree (CI's clang tree: address and
# undefined). A finding ends the test that made it: UBSan does not recover,
# so a report cannot scroll past in a passing test.
set(QUILLET_SANITIZE "" CACHE STRING "Sanitizers of every target, as for -fsanitize= (address,undefined); empty for none")
if(QUILLET_SANITIZE)
  add_compile_options(-fsanitize=${QUILLET_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QUILLET_SANITIZE})
  # clang before 16 cannot emit the function-type check for a coroutine
  # ("Cannot represent a difference across sections"); the rest of
  # undefined stays on.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16
     AND QUILLET_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# Line tables are enough for backtraces and sanitizer reports, and cost far
# less to write and link than full debug information.
set(QUILLET_DEBUG_INFO full CACHE STRING "Debug information: full (-g), lines (-g1) or none")
set_property(CACHE QUILLET_DEBUG_INFO PROPERTY STRINGS full lines none)
if(QUILLET_DEBUG_INFO STREQUAL "lines")
  string(REGEX REPLACE "(^| )-g( |$)" " -g1 " CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" " -g1 " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
elseif(QUILLET_DEBUG_INFO STREQUAL "none")
  string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
elseif(NOT QUILLET_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "QUILLET_DEBUG_INFO must be full, lines or none, not ${QUILLET_DEBUG_INFO}")
endif()
# Every test program and benchmark links the whole application, and its
# debug information was three quarters of it (95 MB for a benchmark with
# line tables): compressed, the program is a third of the size and links in
# the same time. Debuggers and the sanitizers' symbolizer read it as it is.
# The sanitizer tree leaves it plain: its leak checker starts the symbolizer
# at the exit of each widget test program (for the system libraries' leaks it
# is told to pass over), which read a compressed program in twice the time
# (0.86 against 0.43 CPU s for the largest, 15 % larger plain), and a large
# program links in a fifth less CPU time.
option(QUILLET_COMPRESS_DEBUG_INFO "Compress the debug information of linked programs" ON)
if(NOT QUILLET_DEBUG_INFO STREQUAL "none" AND QUILLET_COMPRESS_DEBUG_INFO AND NOT MSVC)
  check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" QUILLET_LINKER_COMPRESSES_DEBUG)
  if(QUILLET_LINKER_COMPRESSES_DEBUG)
    add_link_options("-Wl,--compress-debug-sections=zlib")
  endif()
endif()

# The optimisation of RelWithDebInfo builds; empty keeps the flags as given
# (-O2 unless the command line says otherwise).
set(QUILLET_OPTIMIZE "" CACHE STRING "Optimisation level of RelWithDebInfo builds: empty, 0, 1, 2, 3, g or s")
if(NOT QUILLET_OPTIMIZE STREQUAL "")
  if(NOT QUILLET_OPTIMIZE MATCHES "^[0123gs]$")
    message(FATAL_ERROR "QUILLET_OPTIMIZE must be empty, 0, 1, 2, 3, g or s, not ${QUILLET_OPTIMIZE}")
  endif()
  string(REGEX REPLACE "(^| )-O[0-9gs]( |$)" " -O${QUILLET_OPTIMIZE} " CMAKE_CXX_FLAGS_RELWITHDEBINFO
         "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# The optimisation of test code (every target that can include GoogleTest,
# and its precompiled header); empty: as the rest. Under the sanitizers
# optimising and generating the instrumented code is four fifths of a batch's
# compile time, and -O0 halves it, while the code under test, in the
# libraries, keeps the tree's level: the checks are the same at -O0.
set(QUILLET_TEST_OPTIMIZE "" CACHE STRING "Optimisation level of test code: empty (as the rest), 0, 1, 2, 3, g or s")
if(NOT QUILLET_TEST_OPTIMIZE MATCHES "^[0123gs]?$")
  message(FATAL_ERROR "QUILLET_TEST_OPTIMIZE must be empty, 0, 1, 2, 3, g or s, not ${QUILLET_TEST_OPTIMIZE}")
endif()

# The sanitizers' checks test code goes without (as for -fno-sanitize=);
# empty: all of them. The sanitizer tree leaves out UndefinedBehaviorSanitizer's
# null and alignment checks there: at -O0 they guard every access of the
# cases' own code and were a seventh of a test batch's compile time (most of
# what that sanitizer costs it), while the code under test keeps them, a
# null pointer the cases follow still stops the test (AddressSanitizer
# reports the fault), and a misaligned access does no harm on x86-64.
set(QUILLET_TEST_NO_SANITIZE "" CACHE STRING "Sanitizer checks left out of test code, as for -fno-sanitize=; empty for none")

# Packages compiled at -O0 whatever the tree's level (their precompiled
# header is made at that level too). The sanitizer tree lists the tiers of
# widgets, holders and handlers there: under the sanitizers optimising them
# is half their compile time, and the tests spend little of their time in
# them (scripts/lib/trees.sh says which and why).
set(QUILLET_UNOPTIMIZED_PACKAGES "" CACHE STRING "Packages compiled at -O0 whatever the tree's level")

# The libraries reached from the given ones: those and, through every package
# among them, what it links PUBLIC. What a target may include, and so what
# its precompiled header may hold and what the layering check allows.
function(_quillet_reach out)
  get_property(packages GLOBAL PROPERTY QUILLET_PACKAGES)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current IN_LIST packages)
      get_property(links GLOBAL PROPERTY QUILLET_PUBLIC_${current})
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Whether TARGET is test code: GoogleTest is among what it can reach. Its
# flags, its precompiled header and the size of its batches follow from it.
function(_quillet_is_test_code out target)
  get_target_property(links ${target} LINK_LIBRARIES)
  _quillet_reach(reach ${links})
  if(GTest::gtest IN_LIST reach)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Precompiles the heavy headers that every file of TARGET may use: only those
# of libraries it links, so a file never sees a header its target cannot
# include. Targets that may use the same headers share one precompiled
# header, made by a small target of its own that links only the libraries of
# those headers: its definitions are then a subset of every user's, which is
# what both compilers ask of a shared one. The first target of more than a
# few files with a new set of headers makes it; a smaller one uses a shared
# header when there is one, and would pay more for its own than it saves.
function(_quillet_precompile target)
  _quillet_reach(reach ${ARGN})
  # Test code's precompiled header (shared only with other test code) must
  # be made with its flags.
  set(flags)
  _quillet_is_test_code(test ${target})
  if(test)
    if(NOT QUILLET_TEST_OPTIMIZE STREQUAL "")
      list(APPEND flags -O${QUILLET_TEST_OPTIMIZE})
    endif()
    if(QUILLET_SANITIZE AND QUILLET_TEST_NO_SANITIZE)
      list(APPEND flags -fno-sanitize=${QUILLET_TEST_NO_SANITIZE})
    endif()
    target_compile_options(${target} PRIVATE ${flags})
  elseif(target IN_LIST QUILLET_UNOPTIMIZED_PACKAGES)
    set(flags -O0)
    target_compile_options(${target} PRIVATE ${flags})
  endif()
  # A fuzz target's files are compiled for fuzzing, and clang takes only a
  # precompiled header made so: fuzz targets share theirs among themselves.
  get_target_property(options ${target} COMPILE_OPTIONS)
  set(fuzzing FALSE)
  if(options AND "-fsanitize=fuzzer-no-link" IN_LIST options)
    set(fuzzing TRUE)
    list(APPEND flags -fsanitize=fuzzer-no-link)
  endif()
  if(NOT QUILLET_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  set(headers <algorithm> <cstdint> <functional> <map> <memory> <optional> <stdexcept> <string>
              <string_view> <utility> <variant> <vector>)
  set(libraries)
  if(Qt6::Core IN_LIST reach)
    list(APPEND headers <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointF> <QString> <QStringList>)
    list(APPEND libraries Qt6::Core)
  endif()
  if(Qt6::Gui IN_LIST reach OR Qt6::Widgets IN_LIST reach)
    list(APPEND headers <QColor> <QImage> <QPainter> <QPainterPath> <QTransform>)
    list(APPEND libraries Qt6::Gui)
  endif()
  if(Qt6::Widgets IN_LIST reach)
    list(APPEND headers <QWidget>)
    list(APPEND libraries Qt6::Widgets)
  endif()
  if(QCoro6::Core IN_LIST reach)
    list(APPEND headers <qcoro/qcorotask.h>)
    list(APPEND libraries QCoro6::Core)
  endif()
  if(record_kit IN_LIST reach AND NOT target STREQUAL "record_kit")
    list(APPEND headers <record_kit/core/value_ops.h> <record_kit/json/json_value.h>)
    list(APPEND libraries record_kit)
  endif()
  if(GTest::gtest IN_LIST reach)
    list(APPEND headers <gtest/gtest.h>)
    list(APPEND libraries GTest::gtest)
  endif()
  set(key_text "${headers}")
  if(target IN_LIST QUILLET_UNOPTIMIZED_PACKAGES OR fuzzing)
    string(APPEND key_text ${flags})
  endif()
  string(MD5 key "${key_text}")
  get_property(shared GLOBAL PROPERTY QUILLET_PCH_${key})
  if(NOT shared)
    # Fuzz targets have a file or two each, and several of them together
    # pay for their header (one whose users are too few is left out below).
    if(count LESS 4 AND NOT fuzzing)
      return()
    endif()
    get_property(made GLOBAL PROPERTY QUILLET_PCH_COUNT)
    if(NOT made)
      set(made 0)
    endif()
    math(EXPR made "${made} + 1")
    set_property(GLOBAL PROPERTY QUILLET_PCH_COUNT ${made})
    set(shared quillet_pch_${made})
    set(source ${CMAKE_BINARY_DIR}/pch/${shared}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header of the targets that use ${shared}.\n")
    add_library(${shared} OBJECT ${source})
    target_link_libraries(${shared} PRIVATE ${libraries} quillet_warnings)
    target_compile_options(${shared} PRIVATE ${flags})
    set_property(GLOBAL PROPERTY QUILLET_PCH_${key} ${shared})
    set_property(GLOBAL PROPERTY QUILLET_PCH_HEADERS_${shared} ${headers})
  endif()
  _quillet_units(units ${target})
  get_property(total GLOBAL PROPERTY QUILLET_PCH_UNITS_${shared})
  math(EXPR total "0${total} + ${units}")
  set_property(GLOBAL PROPERTY QUILLET_PCH_UNITS_${shared} ${total})
  set_property(GLOBAL APPEND PROPERTY QUILLET_PCH_USERS_${shared} ${target})
endfunction()

# The translation units TARGET compiles: its batches when sources are
# batched (those already grouped, the rest QUILLET_UNITY_SOURCE_BATCH to a
# batch, as _quillet_batch will group them), else its files.
function(_quillet_units out target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(NOT QUILLET_UNITY)
    set(${out} ${count} PARENT_SCOPE)
    return()
  endif()
  set(groups)
  set(loose 0)
  set(alone 0)
  foreach(source IN LISTS sources)
    get_source_file_property(group ${source} UNITY_GROUP)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      math(EXPR alone "${alone} + 1")
    elseif(group)
      list(APPEND groups ${group})
    else()
      math(EXPR loose "${loose} + 1")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  list(LENGTH groups grouped)
  math(EXPR units "${grouped} + ${alone} + (${loose} + ${QUILLET_UNITY_SOURCE_BATCH} - 1) / ${QUILLET_UNITY_SOURCE_BATCH}")
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# A precompiled header costs 10 to 17 CPU s to make (the header and the
# empty object of its target) and saved 0 to 4 s in each batch that loaded
# it: one whose users compile fewer than QUILLET_PCH_MIN_UNITS units in all
# costs more than it saves, and is left out once every target is known (so
# the headers are given to the targets only then). Its
# number stays taken, so that the others keep their paths (and the compiler
# cache its entries).
set(QUILLET_PCH_MIN_UNITS 3 CACHE STRING "Fewest translation units a shared precompiled header is made for")
function(_quillet_drop_small_precompiled_headers)
  get_property(made GLOBAL PROPERTY QUILLET_PCH_COUNT)
  if(NOT made)
    return()
  endif()
  foreach(index RANGE 1 ${made})
    set(shared quillet_pch_${index})
    get_property(total GLOBAL PROPERTY QUILLET_PCH_UNITS_${shared})
    if(total LESS QUILLET_PCH_MIN_UNITS)
      set_property(TARGET ${shared} PROPERTY EXCLUDE_FROM_ALL ON)
      continue()
    endif()
    get_property(headers GLOBAL PROPERTY QUILLET_PCH_HEADERS_${shared})
    target_precompile_headers(${shared} PRIVATE ${headers})
    get_property(users GLOBAL PROPERTY QUILLET_PCH_USERS_${shared})
    foreach(user IN LISTS users)
      target_precompile_headers(${user} REUSE_FROM ${shared})
    endforeach()
  endforeach()
endfunction()
# After every directory's own deferred calls (the root defines no target).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _quillet_drop_small_precompiled_headers)

# Puts the hand-written sources of TARGET into batches of neighbours (sorted
# by path, so a batch mostly shares one folder's headers). A source that
# cannot share a file with others (a name in an anonymous namespace that
# another file also defines) is marked SKIP_UNITY_BUILD_INCLUSION where its
# target is defined, and compiles alone; it keeps its place in the count,
# so marking it moves no other file to another batch.
function(_quillet_batch target)
  if(NOT QUILLET_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(written)
  foreach(source IN LISTS sources)
    get_source_file_property(group ${source} UNITY_GROUP)
    get_source_file_property(generated ${source} GENERATED)
    if(NOT group AND NOT generated)
      list(APPEND written ${source})
    endif()
  endforeach()
  list(SORT written)
  list(LENGTH written count)
  if(count LESS 2)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(size ${QUILLET_UNITY_SOURCE_BATCH})
  _quillet_is_test_code(test ${target})
  if(test)
    set(size ${QUILLET_UNITY_TEST_BATCH})
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE quillet_test_batches)
  endif()
  set(index 0)
  foreach(source IN LISTS written)
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT alone)
      math(EXPR batch "${index} / ${size}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_sources_${batch})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# quillet_package(NAME SOURCES... [FOLDERS dirs...] [PUBLIC libs...] [PRIVATE libs...])
# A static library whose headers sit next to its sources. PUBLIC names what
# its headers include, so its users get it too; PRIVATE what only its
# sources use. (LIBS is read as PUBLIC.) FOLDERS are the repository folders
# whose files it holds, for the layering check; by default the folder of its
# name. A folder inside another package's folder belongs to the package that
# names it.
function(quillet_package name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC;PRIVATE;FOLDERS" ${ARGN})
  list(APPEND ARG_PUBLIC ${ARG_LIBS})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${name})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUILLET_PACKAGES ${name})
  set_property(GLOBAL PROPERTY QUILLET_PUBLIC_${name} ${ARG_PUBLIC})
  set_property(GLOBAL PROPERTY QUILLET_FOLDERS_${name} ${ARG_FOLDERS})
  target_include_directories(${name} PUBLIC ${QUILLET_SOURCE_ROOT} ${QUILLET_GENERATED_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} quillet_warnings)
  # After the caller has added every source (generated records included).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quillet_precompile [[${name}]] ${ARG_PUBLIC} ${ARG_PRIVATE})")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quillet_batch [[${name}]])")
endfunction()

# How CTest runs the test programs: one process per test case (`case`), per
# test suite, a suite of more than QUILLET_TEST_PART_SIZE cases in parts
# (`suite`), or per group of neighbouring suites of at most
# QUILLET_TEST_GROUP_SIZE cases (`group`, cmake/QuilletTestSuites.cmake). A
# process costs a tenth of a second to start and as much again to set up
# Qt, several times that under the sanitizers, and most cases take less.
set(QUILLET_TEST_GRANULARITY group CACHE STRING "One CTest entry per test case (case), test suite (suite) or group of suites (group)")
set_property(CACHE QUILLET_TEST_GRANULARITY PROPERTY STRINGS case suite group)
set(QUILLET_TEST_PART_SIZE 8 CACHE STRING "Most test cases one CTest entry of a suite runs")
set(QUILLET_TEST_GROUP_SIZE 32 CACHE STRING "Most test cases one CTest entry of a group of suites runs")
if(NOT QUILLET_TEST_GRANULARITY MATCHES "^(case|suite|group)$")
  message(FATAL_ERROR "QUILLET_TEST_GRANULARITY must be case, suite or group, not ${QUILLET_TEST_GRANULARITY}")
endif()

# quillet_test(NAME SOURCES... LIBS ... [ALONE suites...])
# A GoogleTest program registered with CTest (see QUILLET_TEST_GRANULARITY).
# ALONE names the suites that never share a process with another suite:
# those that check what happens first in a process, and those that take so
# long that others should run beside them rather than after them.
function(quillet_test name)
  if(NOT QUILLET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ALONE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock quillet_warnings)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quillet_precompile [[${name}]] ${ARG_LIBS} GTest::gtest)")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quillet_batch [[${name}]])")
  if(QUILLET_TEST_GRANULARITY STREQUAL "case")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  set(group_size 0)
  if(QUILLET_TEST_GRANULARITY STREQUAL "group")
    set(group_size ${QUILLET_TEST_GROUP_SIZE})
  endif()
  list(JOIN ARG_ALONE "," alone)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>" -D "TEST_PREFIX=${name}."
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "CTEST_FILE=${ctest_file}"
            -D "PART_SIZE=${QUILLET_TEST_PART_SIZE}" -D "GROUP_SIZE=${group_size}" -D "ALONE=${alone}"
            -P "${QUILLET_SOURCE_ROOT}/cmake/QuilletTestSuites.cmake"
    BYPRODUCTS ${ctest_file} VERBATIM)
  # The list is written after linking; a change of the script links again.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${QUILLET_SOURCE_ROOT}/cmake/QuilletTestSuites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(WRITE "${include_file}" "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# quillet_x11_test(NAME TARGET [SHARDS n] [LANES lane...] [TIMEOUT seconds] [ENVIRONMENT vars...]
#                  [ARGS arguments...])
# Registers a GoogleTest program that runs on a private X server with a
# window manager (material_vireo's run_under_x.sh, which skips where they are
# missing). SHARDS splits its cases into that many entries, each a
# GoogleTest shard with an X server of its own, so that the entries run
# beside each other and beside the rest: the cases wait on the program more
# than they compute, and one entry of them all would leave a core idle for
# minutes. The cases wait on conditions, never for fixed times, so load
# beside them slows them and changes nothing else. LANES (0 or 1, one for each
# shard) places the shards in the sanitizer tree's two lanes (below) where
# dealing them in turn would leave the lanes' costs uneven.
function(quillet_x11_test name target)
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "LANES;ENVIRONMENT;ARGS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(runner ${QUILLET_SOURCE_ROOT}/material_vireo/tests/x11_tests/run_under_x.sh)
  foreach(index RANGE 1 ${ARG_SHARDS})
    set(entry ${name})
    set(environment ${ARG_ENVIRONMENT})
    if(ARG_SHARDS GREATER 1)
      set(entry ${name}.part${index}of${ARG_SHARDS})
      math(EXPR shard "${index} - 1")
      list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard})
    endif()
    add_test(NAME ${entry} COMMAND ${runner} $<TARGET_FILE:${target}> ${ARG_ARGS})
    # Started before the short entries, as the ALONE suites are.
    set_tests_properties(${entry} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT} COST 100)
    # Under the sanitizers a program starts several times slower, and with
    # many of these entries side by side (an X server, a window manager and
    # the program each) the cases' waits for a window or a menu ran out on a
    # loaded machine: there at most two run at once, one in each of two
    # lanes, whatever the parallel level; on CI's two cores that is as many
    # as run at all, and one at a time left a core idle while the program
    # was waited on. The entries are dealt to the lanes in turn, unless
    # LANES places them.
    if(QUILLET_SANITIZE)
      get_property(dealt GLOBAL PROPERTY quillet_x11_entries_dealt)
      if(NOT dealt)
        set(dealt 0)
      endif()
      math(EXPR lane "${dealt} % 2")
      math(EXPR dealt "${dealt} + 1")
      set_property(GLOBAL PROPERTY quillet_x11_entries_dealt ${dealt})
      if(ARG_LANES)
        math(EXPR shard "${index} - 1")
        list(GET ARG_LANES ${shard} lane)
      endif()
      set_tests_properties(${entry} PROPERTIES RESOURCE_LOCK quillet_sanitized_program_${lane})
    endif()
    if(environment)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

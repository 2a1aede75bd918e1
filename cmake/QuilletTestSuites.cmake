# Run after a test program is built (script mode): lists its tests and writes
# its CTest entries, each one process. With GROUP_SIZE 0, one entry per test
# suite, a suite of many cases split into parts of at most PART_SIZE cases
# (GoogleTest's sharding). Otherwise neighbouring whole suites share an entry
# up to GROUP_SIZE cases, a larger suite split into parts of at most that
# many: a process of a test program costs more to start and set up than most
# of its cases take, so fewer processes run the same cases in a fraction of
# the CPU time. The suites named in ALONE (one list, separated by commas)
# always have entries of their own (see quillet_test).
# Variables: TEST_EXECUTABLE, TEST_PREFIX, TEST_WORKING_DIR, CTEST_FILE,
# PART_SIZE, GROUP_SIZE, ALONE.

cmake_policy(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()
string(REPLACE "," ";" alone "${ALONE}")
if(NOT GROUP_SIZE)
  set(GROUP_SIZE 0)
endif()

set(script "")
set(entry_timeout "")
# add_entry(NAME FILTER PARTS): one entry, or PARTS entries of one shard each.
macro(add_entry name filter parts)
  foreach(index RANGE 1 ${parts})
    if(${parts} EQUAL 1)
      set(entry "${TEST_PREFIX}${name}")
      set(environment "QT_QPA_PLATFORM=offscreen")
    else()
      set(entry "${TEST_PREFIX}${name}.part${index}of${parts}")
      math(EXPR shard "${index} - 1")
      set(environment "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${parts};GTEST_SHARD_INDEX=${shard}")
    endif()
    string(APPEND script "add_test([==[${entry}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    string(APPEND script "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] ENVIRONMENT [==[${environment}]==]${entry_timeout})\n")
  endforeach()
endmacro()

set(group)
set(group_cases 0)
macro(flush_group)
  list(LENGTH group members)
  if(members EQUAL 1)
    add_entry("${group}" "${group}.*" 1)
  elseif(members GREATER 1)
    list(GET group 0 first)
    list(GET group -1 last)
    list(TRANSFORM group APPEND ".*" OUTPUT_VARIABLE filters)
    list(JOIN filters ":" filter)
    add_entry("${first}..${last}" "${filter}" 1)
  endif()
  set(group)
  set(group_cases 0)
endmacro()

foreach(suite IN LISTS suites)
  set(count ${count_${suite}})
  if(count EQUAL 0)
    continue()
  endif()
  if(GROUP_SIZE EQUAL 0 OR suite IN_LIST alone OR count GREATER GROUP_SIZE)
    flush_group()
    if(GROUP_SIZE EQUAL 0)
      set(size ${PART_SIZE})
    else()
      set(size ${GROUP_SIZE})
    endif()
    math(EXPR parts "(${count} + ${size} - 1) / ${size}")
    # The long suites run alone; under the sanitizers on a loaded machine
    # they may take longer than the run's time limit for one entry. They
    # start first (a fresh tree has no timings of its own yet), so that the
    # short entries fill the other cores meanwhile instead of waiting for
    # them at the end.
    if(suite IN_LIST alone)
      set(entry_timeout " TIMEOUT 900 COST 100")
    endif()
    add_entry("${suite}" "${suite}.*" ${parts})
    set(entry_timeout "")
    continue()
  endif()
  math(EXPR total "${group_cases} + ${count}")
  if(total GREATER GROUP_SIZE)
    flush_group()
  endif()
  list(APPEND group "${suite}")
  math(EXPR group_cases "${group_cases} + ${count}")
endforeach()
flush_group()
file(WRITE "${CTEST_FILE}" "${script}")

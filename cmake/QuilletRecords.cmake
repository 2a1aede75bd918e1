# quillet_records(TARGET SCHEMAS a.rec ... [IMPORTS pkg/dir/x.rec ...])
#
# Generates the C++ of the records, unions and enumerations described in the
# schema files (see tools/recgen/schema.py) and adds it to TARGET. Schema
# SRC/pkg/dir/name.rec gives <pkg/dir/name.h> under the generated root.
# IMPORTS name schemas of other packages whose types these schemas use.

find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(QUILLET_RECGEN ${CMAKE_CURRENT_LIST_DIR}/../tools/recgen/recgen.py)
set(QUILLET_RECGEN_DEPS
  ${QUILLET_RECGEN}
  ${CMAKE_CURRENT_LIST_DIR}/../tools/recgen/schema.py)

function(quillet_records target)
  cmake_parse_arguments(ARG "" "" "SCHEMAS;IMPORTS" ${ARGN})
  set(schemas)
  set(headers)
  set(sources)
  foreach(schema IN LISTS ARG_SCHEMAS)
    get_filename_component(abs ${schema} ABSOLUTE)
    file(RELATIVE_PATH rel ${QUILLET_SOURCE_ROOT} ${abs})
    string(REGEX REPLACE "\\.rec$" "" rel ${rel})
    list(APPEND schemas ${abs})
    list(APPEND headers ${QUILLET_GENERATED_ROOT}/${rel}.h)
    list(APPEND sources ${QUILLET_GENERATED_ROOT}/${rel}.cpp)
  endforeach()
  set(imports)
  foreach(import IN LISTS ARG_IMPORTS)
    list(APPEND imports ${QUILLET_SOURCE_ROOT}/${import})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.records.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${headers} ${sources}
    COMMAND Python3::Interpreter ${QUILLET_RECGEN}
            --root ${QUILLET_SOURCE_ROOT} --out ${QUILLET_GENERATED_ROOT} --stamp ${stamp}
            ${schemas}
    DEPENDS ${schemas} ${imports} ${QUILLET_RECGEN_DEPS}
    COMMENT "Generating the records of ${target}"
    VERBATIM)
  # Generated code declares no Qt signals; keeping it away from moc also keeps
  # moc's scan from waiting on the generator.
  set_source_files_properties(${headers} ${sources} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${stamp} ${sources})
  # Each generated source is small beside the headers it parses, so they
  # compile a batch at a time, in batches of their own (QUILLET_UNITY_BATCH).
  if(QUILLET_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(index 0)
    foreach(source IN LISTS sources)
      math(EXPR batch "${index} / ${QUILLET_UNITY_BATCH}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_records_${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
endfunction()

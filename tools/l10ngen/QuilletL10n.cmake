# quillet_l10n(TARGET CATALOGUES a.json ...)
#
# Generates the C++ of message catalogues (see tools/l10ngen/l10ngen.py) and
# adds it to TARGET. Catalogue SRC/pkg/dir/name.json, with its texts in
# SRC/pkg/dir/messages/*.json, gives <pkg/dir/name.h> under the generated root.

find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(QUILLET_L10NGEN ${CMAKE_CURRENT_LIST_DIR}/l10ngen.py)

function(quillet_l10n target)
  cmake_parse_arguments(ARG "" "" "CATALOGUES" ${ARGN})
  set(catalogues)
  set(inputs)
  set(headers)
  set(sources)
  foreach(catalogue IN LISTS ARG_CATALOGUES)
    get_filename_component(abs ${catalogue} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    file(RELATIVE_PATH rel ${QUILLET_SOURCE_ROOT} ${abs})
    string(REGEX REPLACE "\\.json$" "" rel ${rel})
    file(GLOB texts CONFIGURE_DEPENDS ${dir}/messages/*.json)
    list(APPEND catalogues ${abs})
    list(APPEND inputs ${abs} ${texts})
    list(APPEND headers ${QUILLET_GENERATED_ROOT}/${rel}.h)
    list(APPEND sources ${QUILLET_GENERATED_ROOT}/${rel}.cpp)
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.l10n.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${headers} ${sources}
    COMMAND Python3::Interpreter ${QUILLET_L10NGEN}
            --root ${QUILLET_SOURCE_ROOT} --out ${QUILLET_GENERATED_ROOT} --stamp ${stamp}
            ${catalogues}
    DEPENDS ${inputs} ${QUILLET_L10NGEN}
    COMMENT "Generating the message catalogues of ${target}"
    VERBATIM)
  # Generated code declares no Qt signals; keeping it away from moc also keeps
  # moc's scan from waiting on the generator.
  set_source_files_properties(${headers} ${sources} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${stamp} ${sources})
endfunction()

# quillet_layering_check()
#
# Writes every package's link closure (the packages it may include) to the
# build folder and registers a test that fails when a source of a package
# includes <other/...> from a package outside that closure. Call it once,
# after every package is defined. A package may include what it links and
# what those packages link PUBLIC; what they keep PRIVATE is theirs alone.

function(_quillet_link_closure target out)
  get_property(packages GLOBAL PROPERTY QUILLET_PACKAGES)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  _quillet_reach(reach ${links})
  set(closure)
  foreach(link IN LISTS reach)
    if(link IN_LIST packages AND NOT link STREQUAL target)
      list(APPEND closure ${link})
    endif()
  endforeach()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

function(quillet_layering_check)
  if(NOT QUILLET_BUILD_TESTS)
    return()
  endif()
  get_property(packages GLOBAL PROPERTY QUILLET_PACKAGES)
  set(text "")
  foreach(package IN LISTS packages)
    _quillet_link_closure(${package} closure)
    list(JOIN closure " " joined)
    string(APPEND text "${package}: ${joined}\n")
  endforeach()
  set(file ${CMAKE_BINARY_DIR}/package_layering.txt)
  file(WRITE ${file} "${text}")
  add_test(NAME package_layering
    COMMAND Python3::Interpreter ${QUILLET_SOURCE_ROOT}/tools/check_layering.py
            --packages ${file} --root ${QUILLET_SOURCE_ROOT})
endfunction()

# quillet_layering_check()
#
# Writes every package's link closure (the packages it may include) to the
# build folder and registers a test that fails when a source of a package
# includes <other/...> from a package outside that closure. Call it once,
# after every package is defined.

function(_quillet_link_closure target out)
  get_property(packages GLOBAL PROPERTY QUILLET_PACKAGES)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST packages AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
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

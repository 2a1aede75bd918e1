# quillet_layering_check()
#
# Writes every package's folders and link closure (the packages it may
# include) to the build folder and checks, as part of the build, that no
# source of a package includes <other/...> from a package outside that
# closure; a test checks the checker. Call it once, after every package is
# defined. A package may include what it links and what those packages link
# PUBLIC; what they keep PRIVATE is theirs alone. The application's tiers are
# packages of their own, so an include that climbs back up the tiers fails
# the build. Tests see the whole of the package they test (application:
# every tier), since their programs link it all.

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
  get_property(packages GLOBAL PROPERTY QUILLET_PACKAGES)
  set(text "")
  set(watched)
  foreach(package IN LISTS packages)
    _quillet_link_closure(${package} closure)
    get_property(folders GLOBAL PROPERTY QUILLET_FOLDERS_${package})
    list(JOIN closure " " joined)
    list(JOIN folders "," folder_text)
    string(APPEND text "${package} ${folder_text}: ${joined}\n")
    foreach(folder IN LISTS folders)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${QUILLET_SOURCE_ROOT}/${folder}/*.h ${QUILLET_SOURCE_ROOT}/${folder}/*.cpp)
      list(APPEND watched ${found})
    endforeach()
  endforeach()
  set(file ${CMAKE_BINARY_DIR}/package_layering.txt)
  file(WRITE ${file} "${text}")
  set(check ${QUILLET_SOURCE_ROOT}/tools/check_layering.py)
  set(stamp ${CMAKE_BINARY_DIR}/package_layering.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND Python3::Interpreter ${check} --packages ${file} --root ${QUILLET_SOURCE_ROOT}
            --arrows application --stamp ${stamp}
    DEPENDS ${check} ${file} ${watched}
    COMMENT "Checking the includes between packages and tiers"
    VERBATIM)
  add_custom_target(package_layering ALL DEPENDS ${stamp})
  if(QUILLET_BUILD_TESTS)
    add_test(NAME package_layering_check
      COMMAND Python3::Interpreter -m unittest discover -s ${QUILLET_SOURCE_ROOT}/tools/tests -p "check_layering_test.py")
  endif()
endfunction()

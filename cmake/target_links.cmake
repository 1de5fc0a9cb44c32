# Writes what CMake knows of every target of the project to one file that scripts/check-layers
# reads: its sources, its include folders and the libraries it links, as CMake itself resolved
# them (loops, variables and helper functions included), so the checker never parses a
# CMakeLists.txt. One record per line, tab-separated:
#   target  NAME  TYPE
#   source  NAME  ABSOLUTE-PATH
#   include NAME  FOLDER          (INCLUDE_DIRECTORIES and INTERFACE_INCLUDE_DIRECTORIES)
#   link    NAME  LIBRARY         (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES, $<LINK_ONLY:>
#                                  unwrapped; other generator expressions are left out)
# The file is rewritten only when its text changes, so the layer check does not run again
# after a configure that changed nothing.

# Appends to `out` the targets defined in `dir` and the folders below it.
function(kelvane_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kelvane_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Appends to the variable named `records` one `kind` record of `target` per entry of the list
# `values`.
function(kelvane_append_records records kind target values)
  set(lines "${${records}}")
  foreach(value IN LISTS values)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" value "${value}")
    if(value STREQUAL "" OR value MATCHES "\\$<")
      continue()
    endif()
    string(APPEND lines "${kind}\t${target}\t${value}\n")
  endforeach()
  set(${records} "${lines}" PARENT_SCOPE)
endfunction()

# Sets `out` to the entries of the given properties of `target`, each once.
function(kelvane_property_values target out)
  set(values "")
  foreach(property ${ARGN})
    get_target_property(found ${target} ${property})
    if(found)
      list(APPEND values ${found})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES values)
  set(${out} ${values} PARENT_SCOPE)
endfunction()

function(kelvane_write_target_links file)
  kelvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(text "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    string(APPEND text "target\t${target}\t${type}\n")
    set(sources "")
    get_target_property(listed ${target} SOURCES)
    if(listed)
      foreach(source ${listed})
        if(NOT source MATCHES "\\$<")
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
          list(APPEND sources ${source})
        endif()
      endforeach()
    endif()
    kelvane_append_records(text source ${target} "${sources}")
    kelvane_property_values(${target} includes INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    kelvane_property_values(${target} links LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    kelvane_append_records(text include ${target} "${includes}")
    kelvane_append_records(text link ${target} "${links}")
  endforeach()
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
endfunction()

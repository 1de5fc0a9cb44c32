# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): puts the debug-symbol
# package in the shape Debian gives its own. CPack's md5sums name the files by their
# absolute paths in its staging folder, so dpkg could not check them; the symbol files are
# data (mode 0644, not programs); and the package's documentation folder is a link to that
# of kelvane, which it depends on in the same version, so that its copyright and changelog
# are those of kelvane.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(root ${package}.repair)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE symbol_files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  list(SORT symbol_files)
  set(md5sums "")
  foreach(file IN LISTS symbol_files)
    file(CHMOD ${root}/${file} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${root}/${file} sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
  string(REGEX REPLACE "^.*/([^/_]+)_[^/]*$" "\\1" name ${package})
  string(REGEX REPLACE "-dbgsym$" "" main ${name})
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${main} ${root}/usr/share/doc/${name} SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${root} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()

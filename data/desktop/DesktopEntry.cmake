# Run by the install rules at install time, when the prefix is known:
# quill_install_desktop_entry(<template> <program> <folder> <work>) writes the
# desktop entry <template> with its Exec key naming <program> by its absolute
# path into <folder> (through the build folder <work>), so that the entry
# starts the program installed beside it whether or not <prefix>/bin is on
# the PATH.

# The program path as the first argument of an Exec key: in double quotes,
# with the characters special inside them escaped by a backslash, then the
# escapes of a string value applied (every backslash doubled) and "%" doubled
# so that it is not read as a field code.
function(quill_exec_argument path out)
  if(path MATCHES "[\n\r\t]")
    message(FATAL_ERROR "Cannot name \"${path}\" in a desktop entry: the path holds a control character")
  endif()
  string(REPLACE "\\" "\\\\" quoted "${path}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

function(quill_install_desktop_entry template program folder work)
  # A relative --prefix is taken from the folder the install runs in, as the
  # installed files are.
  get_filename_component(program "${program}" ABSOLUTE)
  quill_exec_argument("${program}" QUILL_EXEC)
  get_filename_component(name "${template}" NAME_WLE)
  set(written "${work}/${name}")
  configure_file("${template}" "${written}" @ONLY)
  file(INSTALL "${written}" DESTINATION "${folder}")
endfunction()

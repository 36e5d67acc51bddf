# cmake -DSOURCES="a;b" -DOUTPUTS="x;y" -P copy_files.cmake: copies each source to the output at the
# same place in the list, creating folders as needed.
list(LENGTH SOURCES count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET SOURCES ${index} source)
  list(GET OUTPUTS ${index} output)
  get_filename_component(folder "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${output}" ONLY_IF_DIFFERENT)
endforeach()

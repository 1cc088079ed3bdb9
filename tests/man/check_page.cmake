# cmake -DGROFF=groff -DMAN=man -DPAGE=file.N -P check_page.cmake
# Renders PAGE with `groff -ww -b -z -man -Tutf8` and with `man --warnings -l` at 80 columns;
# fails when either exits non-zero or prints anything on standard error, or when man's output
# lacks the page's NAME section. Without groff or man, prints why and is skipped.
if(NOT GROFF OR NOT MAN)
  message("man page check skipped: groff or man was not found when the build was configured "
          "(./setup installs groff and man-db)")
  return()
endif()
get_filename_component(file ${PAGE} NAME)
string(REGEX REPLACE "\\.[^.]*$" "" name ${file})

execute_process(COMMAND ${GROFF} -ww -b -z -man -Tutf8 ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0" OR NOT err STREQUAL "")
  # Printed as it is: a FATAL_ERROR message is re-wrapped, which splits long paths.
  message("${file}: groff printed on standard error:\n${err}(exit status ${rc})")
  message(FATAL_ERROR "${file}: groff's warnings above")
endif()

# man at 80 columns in a UTF-8 locale, never through a pager.
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
set(ENV{MANPAGER} cat)
set(ENV{PAGER} cat)
execute_process(COMMAND ${MAN} --warnings -l ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0" OR NOT err STREQUAL "")
  message("${file}: man printed on standard error:\n${err}(exit status ${rc})")
  message(FATAL_ERROR "${file}: man's warnings above")
endif()
if(NOT out MATCHES "\nNAME\n +${name} - ")
  message(FATAL_ERROR "${file}: man's output has no NAME section for ${name}:\n${out}")
endif()
message("${file}: groff and man render it without a warning")

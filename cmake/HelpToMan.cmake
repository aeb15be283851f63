# Writes a man page from a tool's own --help texts, so that the page never says other than
# the tool. Run with cmake -P and these variables:
#   TOOL         the executable
#   NAME         its name ("kestrix")
#   SUMMARY      the one-line summary for the NAME section
#   SUBCOMMANDS  ;-separated subcommands ("files get" for an action) whose --help texts
#                follow the main one (may be empty)
#   SEE_ALSO     text of the SEE ALSO section (may be empty)
#   OUTPUT       the page to write

function(run_help out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} --help failed (${status}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: a backslash is \e; a line that starts with . or ' would be a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --version failed")
endif()
string(TOUPPER "${NAME}" title)

run_help(main)
roff_text(main "${main}")
set(page ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${main}.fi\n")
foreach(sub IN LISTS SUBCOMMANDS)
  separate_arguments(words UNIX_COMMAND "${sub}")  # "files get": a command's action
  run_help(text ${words})
  roff_text(text "${text}")
  string(APPEND page ".SH COMMAND ${sub}\n.nf\n${text}.fi\n")
endforeach()
if(SEE_ALSO)
  string(APPEND page ".SH SEE ALSO\n${SEE_ALSO}\n")
endif()
file(WRITE "${OUTPUT}" "${page}")

# The example projects (EXAMPLES) as a script (OUT) that defines VARNEL_EXAMPLES, a list of
# {name, text}: the playground opens them without reading any file.
string(REPLACE "|" ";" EXAMPLES "${EXAMPLES}")
set(text "window.VARNEL_EXAMPLES = [\n")
foreach(example ${EXAMPLES})
  file(READ ${example} body HEX)
  get_filename_component(name ${example} NAME)
  # Each byte as a \xNN escape: any text survives, whatever it holds.
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${body}")
  string(APPEND text "  {name: \"${name}\", text: \"${escaped}\"},\n")
endforeach()
string(APPEND text "];\n")
file(WRITE ${OUT} "${text}")

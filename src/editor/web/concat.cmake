# Joins the page's script files (PARTS) into one (OUT), each after a line naming it.
string(REPLACE "|" ";" PARTS "${PARTS}")
set(text "")
foreach(part ${PARTS})
  file(READ ${part} body)
  get_filename_component(name ${part} NAME)
  string(APPEND text "// ---- ${name}\n${body}\n")
endforeach()
file(WRITE ${OUT} "${text}")

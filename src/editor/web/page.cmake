# The page (IN) for one mode (MODE: server or playground) as OUT: the mode on the body and
# the scripts it loads (the playground's examples too).
file(READ ${IN} page)
set(scripts "<script src=\"engine.js\"></script>\n<script src=\"app.js\"></script>")
if(MODE STREQUAL "playground")
  set(scripts "<script src=\"examples.js\"></script>\n${scripts}")
endif()
string(REPLACE "@MODE@" "${MODE}" page "${page}")
string(REPLACE "@SCRIPTS@" "${scripts}" page "${page}")
file(WRITE ${OUT} "${page}")

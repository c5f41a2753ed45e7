# The page (IN) for one mode (MODE: server or playground) as OUT: the mode on the body and
# the scripts it loads (the playground's examples too). The playground's engine holds its
# WebAssembly in a data: address, which the engine's loader fetches.
file(READ ${IN} page)
set(scripts "<script src=\"engine.js\"></script>\n<script src=\"app.js\"></script>")
if(MODE STREQUAL "playground")
  set(scripts "<script src=\"examples.js\"></script>\n${scripts}")
  string(REPLACE "connect-src 'self'" "connect-src 'self' data:" page "${page}")
endif()
string(REPLACE "__MODE__" "${MODE}" page "${page}")
string(REPLACE "__SCRIPTS__" "${scripts}" page "${page}")
file(WRITE ${OUT} "${page}")

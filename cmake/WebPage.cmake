# The browser build's page: tubular.html (our own page, web/shell.html), tubular.js, the
# program as tubular.wasm and the content with the font in tubular.data.
set_target_properties(tubular PROPERTIES SUFFIX ".html")
target_link_options(tubular PRIVATE
  "--shell-file=${CMAKE_SOURCE_DIR}/web/shell.html"
  "--preload-file=${CMAKE_SOURCE_DIR}/content@/content"
  "--preload-file=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','cwrap','FS','IDBFS']"
  "-sEXPORTED_FUNCTIONS=['_main','_tubular_probe']")
set_property(TARGET tubular APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html")
# Content edits must reach the data file: relink when a content file changes.
file(GLOB_RECURSE _content CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/content/*")
set_property(TARGET tubular APPEND PROPERTY LINK_DEPENDS ${_content})

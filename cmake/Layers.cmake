# The program is built in one-way layers, each a static library:
#
#   store  <-  sync  <-  export, sales, presale, update  <-  audit  <-  app  <-  gui
#
# Among the steps, presale builds on export (it creates the clients and the
# products an order needs as those exports do); the other steps see only the
# layers below them. The audit reads what the steps would write, through
# their own selections and derivations, and sees the steps but not the app.
#
# A layer's headers are reachable only through the include root it publishes
# (build/layers/<layer>/, holding a link named after its folder), and only the
# layers above it link it. An include of a higher layer's header therefore
# does not compile: "app/cycle.h" is not found from a step, nor "app/gui/..."
# from the app layer.

# zelvar_layer(<layer> [FOLDER <path>] [EXCLUDE <entry>...]
#              SOURCES <file>... [DEPENDS <target>...])
#
# Defines the library zelvar_<layer> from SOURCES (relative to the calling
# folder) and publishes that folder as "<FOLDER>/" (default: the layer's
# name). EXCLUDE leaves sub-folders out of the published root (the app layer
# keeps its gui/ folder to the gui layer).
function(zelvar_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "SOURCES;DEPENDS;EXCLUDE")
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${layer})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  set(published ${root}/${arg_FOLDER})
  if(arg_EXCLUDE)
    # A folder of links, one per entry, but for the excluded ones.
    file(REMOVE_RECURSE ${published})
    file(MAKE_DIRECTORY ${published})
    file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(entry IN LISTS entries)
      if(NOT entry IN_LIST arg_EXCLUDE)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${published}/${entry} SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(parent ${published} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${published} SYMBOLIC)
  endif()
  add_library(zelvar_${layer} STATIC ${arg_SOURCES})
  target_include_directories(zelvar_${layer} PUBLIC ${root})
  target_link_libraries(zelvar_${layer} PUBLIC zelvar_common ${arg_DEPENDS})

  # The include roots a source of this layer sees (its own and those of the
  # layers below), for checks that compile without building the layers.
  set(roots ${root})
  foreach(dependency IN LISTS arg_DEPENDS)
    get_property(below GLOBAL PROPERTY ZELVAR_LAYER_ROOTS_${dependency})
    list(APPEND roots ${below})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  set_property(GLOBAL PROPERTY ZELVAR_LAYER_ROOTS_zelvar_${layer} ${roots})
endfunction()

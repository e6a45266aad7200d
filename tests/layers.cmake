# The layers as the build enforces them: each layer's headers compile with
# that layer's include roots alone, and an include that points up a layer
# does not. Both run the same compiler command, so the refusals cannot pass
# because the command itself is broken.

# layer library      | a header above it that it must not see
set(korvalix_wrong_way_includes
  "korvalix_platform | assets/gif_decoder.hpp"
  "korvalix_assets   | game/game.hpp"
  "korvalix_sound    | game/game.hpp"
  "korvalix_record   | frontend/briefings.hpp"
  "korvalix_frontend | game/waves.hpp"
  "korvalix_rules    | game/program.hpp"
  "korvalix_program  | net/lockstep.hpp"
  "korvalix_net      | host/run.hpp"
  "korvalix_host     | host/sdl/sdl_host.hpp")
# korvalix-server links no game code at all.
if(TARGET korvalix_server)
  list(APPEND korvalix_wrong_way_includes "korvalix_server | game/game.hpp")
endif()

set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/layer_probes)
function(korvalix_compile_probe test_name layer source)
  add_test(NAME ${test_name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,;-I>" ${source}
    COMMAND_EXPAND_LISTS)
endfunction()

foreach(row ${korvalix_wrong_way_includes})
  string(REGEX MATCH "^([a-z_]+) *\\| *(.+)$" ignored "${row}")
  set(layer ${CMAKE_MATCH_1})
  set(header ${CMAKE_MATCH_2})
  get_target_property(layer_roots ${layer} INTERFACE_INCLUDE_DIRECTORIES)
  # Right way: every header of the layer, each on its own.
  set(right ${probe_dir}/${layer}_headers.cpp)
  set(text "// Every header of ${layer}, with its own include roots and those below.\n")
  foreach(root ${layer_roots})
    file(GLOB_RECURSE headers RELATIVE ${root} CONFIGURE_DEPENDS ${root}/*.hpp)
    foreach(h ${headers})
      string(APPEND text "#include \"${h}\"\n")
    endforeach()
  endforeach()
  file(WRITE ${right} "${text}")
  korvalix_compile_probe(layers.${layer}.sees_its_own_and_lower_headers ${layer} ${right})
  # Wrong way: one header from above.
  string(MAKE_C_IDENTIFIER "${header}" header_id)
  set(wrong ${probe_dir}/${layer}_${header_id}.cpp)
  file(WRITE ${wrong} "// ${layer} must not see a layer above it.\n#include \"${header}\"\n")
  korvalix_compile_probe(layers.${layer}.refuses_${header_id} ${layer} ${wrong})
  # Passes only when the compiler says it cannot find that very header
  # (gcc: "HEADER: No such file", clang: "'HEADER' file not found").
  string(REPLACE "." "\\." header_regex "${header}")
  set_tests_properties(layers.${layer}.refuses_${header_id} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header_regex}'?:? (No such file|file not found)")
endforeach()

# Embeds a file into a target as a byte array, regenerated whenever the file changes.
#
#   kestrova_embed_file(<target> <input file> <symbol>)
#
# defines, in the generated source, the C symbols
#   const unsigned char <symbol>_data[];   const std::size_t <symbol>_size;
#
# Run as a script (cmake -P) it writes that source: -DINPUT=... -DOUTPUT=... -DSYMBOL=...
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" content HEX)
  string(LENGTH "${content}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Sixteen bytes per line keeps the generated file readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n\n"
    "extern \"C\" const unsigned char ${SYMBOL}_data[] = {\n    ${bytes}0x00};\n"
    "extern \"C\" const std::size_t ${SYMBOL}_size = ${size};\n")
  return()
endif()

set(KESTROVA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(kestrova_embed_file target input symbol)
  get_filename_component(name ${input} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${KESTROVA_EMBED_SCRIPT}
    DEPENDS ${input} ${KESTROVA_EMBED_SCRIPT}
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# orv_embed_file(<output.cpp> <input> <symbol>): turns a file into a byte array
# (const unsigned char <symbol>[] and std::size_t <symbol>Size) at build time.
function(orv_embed_file out in symbol)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_script.cmake
    DEPENDS ${in} ${CMAKE_SOURCE_DIR}/cmake/embed_script.cmake
    COMMENT "Embedding ${in}")
endfunction()

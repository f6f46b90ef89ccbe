# Writes a C++ source holding the bytes of a net file, so that the engine
# carries its net and needs no file at run time. Plain array data builds
# with every compiler the engine is built with (g++, i386, emscripten).
#   cmake -DNET_FILE=path -DNET_NAME=name -DOUTPUT=file.cpp -P embed_net.cmake
file(SIZE "${NET_FILE}" size)
file(READ "${NET_FILE}" hex HEX)
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Written by cmake/embed_net.cmake from ${NET_NAME}; not edited by hand.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char quoll_embedded_net[];\n"
  "extern const std::size_t quoll_embedded_net_size;\n"
  "extern const char quoll_embedded_net_name[];\n\n"
  "alignas(64) const unsigned char quoll_embedded_net[] = {\n${bytes}\n};\n"
  "const std::size_t quoll_embedded_net_size = ${size};\n"
  "const char quoll_embedded_net_name[] = \"${NET_NAME}\";\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

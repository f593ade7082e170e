# cmake -DIN=file -DOUT=file.cpp -P embed.cmake: the file's bytes as the
# array the program writes out as qqcmd.exe.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from qqcmd.exe by embed.cmake.\n#include <cstddef>\n\nnamespace velka {\n"
     "extern const unsigned char kQqcmdExe[] = {\n${body}\n};\nextern const size_t kQqcmdExeSize = ${size};\n}\n")

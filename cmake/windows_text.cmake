# Writes the UTF-8 text file INPUT to OUTPUT as a Windows text file: lines end
# in CR LF, and a byte-order mark tells every Windows editor the encoding.
# Usage: cmake -DINPUT=README.md -DOUTPUT=README.txt -P cmake/windows_text.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")

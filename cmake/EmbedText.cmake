# Joins text files into one C++ string_view constant.
#   -DOUT=<file.cpp> -DNAME=<qualified name> -DINPUTS=<a;b;c> [-DVOREL_DOMAIN=<domain>]
# "@VOREL_DOMAIN@" in the inputs becomes the build's platform domain.
# Run with -P: without this the old policy expands @VAR@ in quoted arguments,
# which turns the REPLACE below into a no-op.
cmake_policy(SET CMP0053 NEW)
set(content "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} piece)
  string(APPEND content "${piece}")
endforeach()
if(DEFINED VOREL_DOMAIN)
  string(REPLACE "@VOREL_DOMAIN@" "${VOREL_DOMAIN}" content "${content}")
endif()
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${NAME}")
set(ns "${CMAKE_MATCH_1}")
set(id "${CMAKE_MATCH_2}")
# Raw string chunks: the compiler limits one literal's length.
string(LENGTH "${content}" len)
set(body "")
set(pos 0)
while(pos LESS len)
  string(SUBSTRING "${content}" ${pos} 8000 chunk)
  string(APPEND body "R\"vorel_embed(${chunk})vorel_embed\"\n")
  math(EXPR pos "${pos} + 8000")
endwhile()
if(body STREQUAL "")
  set(body "\"\"")
endif()
file(WRITE ${OUT}.tmp "// Generated from ${INPUTS}\n#include <string_view>\nnamespace ${ns} {\nextern const std::string_view ${id};\nconst std::string_view ${id} =\n${body};\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)

# cmake -DVOREL_SOURCE_DIR=<dir> -DDATE=<YYYY-MM-DD> -DGENERATED=<dir> -DBINARY=<name> -DAPP_ID=<id> -P release_date.cmake:
# the changelog's form of a release date, and the one configured date in
# each generated file that states it.
cmake_minimum_required(VERSION 3.25)
include(${VOREL_SOURCE_DIR}/cmake/ReleaseDate.cmake)

set(failures "")
# Leap days, century years and both ends of the week.
foreach(row
    "2026-12-31|Thu, 31 Dec 2026 12:00:00 +0000"
    "2024-02-29|Thu, 29 Feb 2024 12:00:00 +0000"
    "2000-03-01|Wed, 01 Mar 2000 12:00:00 +0000"
    "2100-03-01|Mon, 01 Mar 2100 12:00:00 +0000"
    "1970-01-01|Thu, 01 Jan 1970 12:00:00 +0000"
    "2023-01-01|Sun, 01 Jan 2023 12:00:00 +0000"
    "2027-01-04|Mon, 04 Jan 2027 12:00:00 +0000")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 day)
  list(GET parts 1 want)
  vorel_rfc2822_date(${day} got)
  if(NOT got STREQUAL want)
    list(APPEND failures "${day} gave \"${got}\", not \"${want}\"")
  endif()
endforeach()

vorel_rfc2822_date(${DATE} rfc)
string(REPLACE "+" "\\+" rfc "${rfc}")
foreach(row
    "${BINARY}.1|\n\\.TH [^ ]+ 1 ${DATE} "
    "${APP_ID}.metainfo.xml|<release version=\"[^\"]+\" date=\"${DATE}\"/>"
    "changelog.Debian|\n -- [^\n]*  ${rfc}\n")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 pattern)
  file(READ ${GENERATED}/${file} text)
  if(NOT "\n${text}" MATCHES "${pattern}")
    list(APPEND failures "${file} does not give the release date ${DATE}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()

# libcurl, libzip and OpenSSL's libcrypto are opened by the launcher when it first needs them
# (src/platform/shared_library.h), not linked: linked, the dynamic loader maps them and some 28
# libraries behind them and runs their constructors before main (10 to 12 ms of a 40 ms start-up
# budget), while nothing uses them before the first status check. The code still compiles against their
# headers; this file finds the file name each library is opened by and the Debian package that
# holds it.
#
#   kestrune_use_first_use_libraries(<target>)   headers and file names for <target>
#                                                (the loader itself, ${CMAKE_DL_LIBS}, is kestrune_base's)
#   KESTRUNE_FIRST_USE_DEBIAN_PACKAGES           "libcurl4, libzip4, libssl3" for the package's Depends

# The library file behind an imported target, whichever configuration it was imported for.
function(kestrune_imported_location target result)
  get_target_property(location ${target} IMPORTED_LOCATION)
  if(NOT location)
    get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
    foreach(configuration IN LISTS configurations)
      get_target_property(location ${target} IMPORTED_LOCATION_${configuration})
      if(location)
        break()
      endif()
    endforeach()
  endif()
  if(NOT location)
    message(FATAL_ERROR "Cannot tell which library file ${target} stands for")
  endif()
  get_filename_component(location "${location}" REALPATH)
  set(${result} "${location}" PARENT_SCOPE)
endfunction()

# Sets <variable> to the name the launcher opens <target>'s library by, and appends the Debian
# package holding it to KESTRUNE_FIRST_USE_DEBIAN_PACKAGES (<fallback_package> when dpkg cannot tell).
function(kestrune_first_use_library target variable fallback_package)
  if(WIN32)
    # The DLL's own name: the launcher loads it from its own folder only (never the current folder
    # or PATH, see src/platform/shared_library.h), so the DLL must be installed beside it. OpenSSL's
    # find module names the import library; its DLL is named by version and architecture.
    kestrune_imported_location(${target} location)
    get_filename_component(name "${location}" NAME)
    if(name STREQUAL "libcrypto.dll.a")
      set(name libcrypto-3-x64.dll)
    endif()
    set(${variable} "${name}" PARENT_SCOPE)
    return()
  endif()
  kestrune_imported_location(${target} location)
  # The SONAME, not the development symlink (libcurl.so) that only -dev packages install.
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${location}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "\n *SONAME +([^\n ]+)")
    message(FATAL_ERROR "Cannot read the SONAME of ${location} (${target}) with '${CMAKE_OBJDUMP} -p'")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)

  # "libcurl4:amd64: /usr/lib/x86_64-linux-gnu/libcurl.so.4.8.0" -> libcurl4
  set(package "")
  find_program(KESTRUNE_DPKG_QUERY dpkg-query)
  if(KESTRUNE_DPKG_QUERY)
    execute_process(COMMAND ${KESTRUNE_DPKG_QUERY} -S "${location}" OUTPUT_VARIABLE owner
      RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND owner MATCHES "^([^:, ]+)")
      set(package "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT package)
    set(package ${fallback_package})
    message(STATUS "No Debian package owns ${location}: the package will depend on ${package}")
  endif()
  set(packages ${KESTRUNE_FIRST_USE_DEBIAN_PACKAGES})
  list(APPEND packages ${package})
  set(KESTRUNE_FIRST_USE_DEBIAN_PACKAGES "${packages}" PARENT_SCOPE)
endfunction()

set(KESTRUNE_FIRST_USE_DEBIAN_PACKAGES "")
# Fallbacks: the names in Debian 12, for a library that did not come from a Debian package.
kestrune_first_use_library(CURL::libcurl KESTRUNE_CURL_LIBRARY_FILE libcurl4)
kestrune_first_use_library(libzip::zip KESTRUNE_ZIP_LIBRARY_FILE libzip4)
kestrune_first_use_library(OpenSSL::Crypto KESTRUNE_CRYPTO_LIBRARY_FILE libssl3)
list(JOIN KESTRUNE_FIRST_USE_DEBIAN_PACKAGES ", " KESTRUNE_FIRST_USE_DEBIAN_PACKAGES)
message(STATUS "Opened at first use: ${KESTRUNE_CURL_LIBRARY_FILE}, ${KESTRUNE_ZIP_LIBRARY_FILE}, "
  "${KESTRUNE_CRYPTO_LIBRARY_FILE}")
if(NOT WIN32)
  # For checks of an installed package (scripts/check-deb-clean-debian): ldd cannot see these.
  file(WRITE ${CMAKE_BINARY_DIR}/first-use-libraries.txt
    "${KESTRUNE_CURL_LIBRARY_FILE}\n${KESTRUNE_ZIP_LIBRARY_FILE}\n${KESTRUNE_CRYPTO_LIBRARY_FILE}\n")
endif()

function(kestrune_use_first_use_libraries target)
  # Headers only: $<COMPILE_ONLY> needs CMake 3.27, so the include folders are taken one by one.
  target_include_directories(${target} PUBLIC
    $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:libzip::zip,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    KESTRUNE_CURL_LIBRARY_FILE="${KESTRUNE_CURL_LIBRARY_FILE}"
    KESTRUNE_ZIP_LIBRARY_FILE="${KESTRUNE_ZIP_LIBRARY_FILE}"
    KESTRUNE_CRYPTO_LIBRARY_FILE="${KESTRUNE_CRYPTO_LIBRARY_FILE}")
endfunction()

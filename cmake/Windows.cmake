# The launcher built for Windows with MinGW-w64 (cmake/mingw-w64.cmake) against the libraries that
# scripts/windows-libraries builds: what the Linux build takes from Debian's packages, and what a
# Windows program carries (resources, manifest) and needs beside it to run (DLLs, Qt plug-ins).
#
#   kestrune_windows_program(<target>)   icon, version information, manifest and Qt's fixed prefix
#                                        for an executable
#   kestrune_windows_runtime             copies the DLLs and plug-ins into bin/, beside the programs

if(NOT KESTRUNE_WINDOWS_LIBRARIES)
  message(FATAL_ERROR "Name the Windows libraries' prefix: -DKESTRUNE_WINDOWS_LIBRARIES=$(scripts/windows-libraries)")
endif()
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Header-only libraries: the host's nlohmann::json, seen through a folder of its own so the host's
# other headers stay out; cpp-httplib's single header lies in the prefix.
find_path(KESTRUNE_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party)
file(CREATE_LINK ${KESTRUNE_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/third_party/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${CMAKE_BINARY_DIR}/third_party)
add_library(cpp-httplib INTERFACE IMPORTED)
target_include_directories(cpp-httplib INTERFACE ${KESTRUNE_WINDOWS_LIBRARIES}/include)
target_link_libraries(cpp-httplib INTERFACE ws2_32 crypt32)

# The version resource carries the launcher's own version (KESTRUNE_VERSION): as text, and as the four
# numbers Windows compares (missing ones 0, any after the fourth dropped). Only the resources are made
# from it, so a build of another version compiles them and links the programs again, nothing more.
# The manifest: per-monitor DPI awareness (v2), paths longer than MAX_PATH, Windows 10 and 11, common
# controls 6.
string(REPLACE "." ";" version_numbers "${KESTRUNE_VERSION}.0.0.0")
list(SUBLIST version_numbers 0 4 version_numbers)
foreach(number ${version_numbers})
  if(number GREATER 65535)
    message(FATAL_ERROR "KESTRUNE_VERSION ${KESTRUNE_VERSION}: Windows holds a version's numbers up to 65535 only")
  endif()
endforeach()
list(JOIN version_numbers "," KESTRUNE_RC_VERSION)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/kestrune.manifest ${CMAKE_BINARY_DIR}/generated/kestrune.manifest COPYONLY)
function(kestrune_windows_program target description)
  set(KESTRUNE_RC_DESCRIPTION "${description}")
  get_target_property(KESTRUNE_RC_FILE_NAME ${target} OUTPUT_NAME)
  if(NOT KESTRUNE_RC_FILE_NAME)
    set(KESTRUNE_RC_FILE_NAME ${target})
  endif()
  set(KESTRUNE_RC_ICON ${CMAKE_SOURCE_DIR}/resources/logo.ico)
  set(KESTRUNE_RC_MANIFEST ${CMAKE_BINARY_DIR}/generated/kestrune.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${CMAKE_BINARY_DIR}/generated/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  # Qt's prefix fixed to the program's folder (packaging/windows/qt.conf). Compiled in rather than
  # shipped beside the program: Qt reads the resource first, nobody can remove or replace it without
  # replacing the signed program, and no installer or update can leave it out.
  qt_add_resources(${target} kestrune_qt_conf PREFIX /qt/etc BASE ${CMAKE_SOURCE_DIR}/packaging/windows
    FILES ${CMAKE_SOURCE_DIR}/packaging/windows/qt.conf)
endfunction()

# What the programs in bin/ load: Qt's DLLs and the plug-ins the launcher uses (the windows platform,
# the Windows style, JPEG and GIF pictures; PNG is Qt's own), the first-use libraries and what they
# load, and the compiler's runtime. Only these are shipped.
set(KESTRUNE_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll
  imageformats/qgif.dll imageformats/qico.dll)
set(KESTRUNE_WINDOWS_DLLS Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libcurl.dll libzip.dll
  libcrypto-3-x64.dll libssl-3-x64.dll)
set(KESTRUNE_MINGW_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
set(runtime_sources "")
set(runtime_outputs "")
foreach(dll ${KESTRUNE_WINDOWS_DLLS})
  list(APPEND runtime_sources ${KESTRUNE_WINDOWS_LIBRARIES}/bin/${dll})
  list(APPEND runtime_outputs ${CMAKE_BINARY_DIR}/bin/${dll})
endforeach()
foreach(plugin ${KESTRUNE_QT_PLUGINS})
  list(APPEND runtime_sources ${KESTRUNE_WINDOWS_LIBRARIES}/plugins/${plugin})
  list(APPEND runtime_outputs ${CMAKE_BINARY_DIR}/bin/${plugin})
endforeach()
foreach(dll ${KESTRUNE_MINGW_RUNTIME_DLLS})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    # libwinpthread lies with MinGW's own libraries, not the compiler's.
    set(found /usr/x86_64-w64-mingw32/lib/${dll})
  endif()
  if(NOT EXISTS "${found}")
    message(FATAL_ERROR "Cannot find the compiler's runtime library ${dll}")
  endif()
  list(APPEND runtime_sources ${found})
  list(APPEND runtime_outputs ${CMAKE_BINARY_DIR}/bin/${dll})
endforeach()
# What scripts/package-windows ships beside the launcher, relative to bin/.
set(shipped "")
foreach(output ${runtime_outputs})
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR}/bin ${output})
  string(APPEND shipped "${relative}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/windows-runtime.txt "${shipped}")
# The test programs also load QtTest, which is not shipped.
if(KESTRUNE_BUILD_TESTS)
  list(APPEND runtime_sources ${KESTRUNE_WINDOWS_LIBRARIES}/bin/Qt6Test.dll)
  list(APPEND runtime_outputs ${CMAKE_BINARY_DIR}/bin/Qt6Test.dll)
endif()
set(copies "")
foreach(source output IN ZIP_LISTS runtime_sources runtime_outputs)
  get_filename_component(folder ${output} DIRECTORY)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${output})
endforeach()
add_custom_command(OUTPUT ${runtime_outputs} ${copies} DEPENDS ${runtime_sources}
  COMMENT "Laying the Windows DLLs and Qt plug-ins beside the programs")
add_custom_target(kestrune_windows_runtime ALL DEPENDS ${runtime_outputs})
